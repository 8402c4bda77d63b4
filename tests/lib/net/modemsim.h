// A Hayes modem on the far end of a pseudo-terminal, for the modem tests.
//
// It runs on a thread of its own at the master end of a pair and answers like
// a modem: echo, verbal results, "+++" with its guard time in data mode,
// dialling and auto-answer with scripted outcomes, carrier on the port under
// test while connected. It keeps every command line it got.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/net/modem.h"
#include "os/serial.h"

namespace modemsim {

struct Script {
    std::string dialresult = "CONNECT 9600";   // empty: the call never ends
    bool answers = true;                         // a call comes in after "ATS0=1"
    std::string failcommand;                     // this command answers "ERROR"
    int guardms = 15;                            // silence around "+++"
    bool numeric = false;                        // results as numbers (V0)
    std::string noise;                           // sent before every echo
};

class Modem {
public:
    // `master`: the port index of the pair's master end; `line`: the port the
    // code under test uses, whose carrier the modem drives.
    Modem(int master, int line, Script script) : line(line), script(std::move(script))
    {
        os::setserialcarrier(line, 0);
        port = os::serialopen(master);
        if (port)
            thread = std::thread([this] { run(); });
    }
    ~Modem()
    {
        stop = true;
        if (port) {
            os::serialwake(port);
            thread.join();
            os::serialclose(port);
        }
    }
    bool ok() const { return port != nullptr; }
    std::vector<std::string> commands()
    {
        std::lock_guard<std::mutex> hold(lock);
        return log;
    }
    bool saw(const std::string& command)
    {
        for (const std::string& c : commands())
            if (c == command)
                return true;
        return false;
    }
    bool online() const { return data.load(); }
    // The line drops: carrier off, "NO CARRIER", back to command mode.
    void hangup()
    {
        std::lock_guard<std::mutex> hold(lock);
        pendingdrop = true;
        os::serialwake(port);
    }

private:
    using Clock = std::chrono::steady_clock;

    void say(const std::string& text)
    {
        std::string result = text;
        if (script.numeric)
            for (const ModemResultEntry& e : modemresults)
                if (text == e.text)
                    result = std::to_string(e.code);
        write("\r\n" + result + "\r\n");
    }
    void write(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size() && !stop) {
            const int n = os::serialwrite(port, text.data() + done, text.size() - done);
            if (n < 0)
                return;
            if (n == 0)
                os::serialwait(port, false, true, 10);
            done += size_t(n > 0 ? n : 0);
        }
    }
    // The carrier comes up before the result, as on a real modem: a caller
    // that has read "CONNECT" finds the line up.
    void connect()
    {
        os::setserialcarrier(line, 1);
        data = true;
        plus = 0;
        say("CONNECT 9600");
    }
    void command(std::string text)
    {
        const size_t at = text.find("AT");
        if (at == std::string::npos)
            return;
        text = text.substr(at);
        {
            std::lock_guard<std::mutex> hold(lock);
            log.push_back(text);
        }
        if (text == script.failcommand) {
            say("ERROR");
            return;
        }
        if (text.find("E0") != std::string::npos)
            echo = false;
        if (text.rfind("ATZ", 0) == 0 || text.find("E1") != std::string::npos)
            echo = true;
        if (text.rfind("ATD", 0) == 0) {
            if (script.dialresult.rfind("CONNECT", 0) == 0)
                connect();
            else if (!script.dialresult.empty())
                say(script.dialresult);
            return;
        }
        if (text.rfind("ATH", 0) == 0)
            os::setserialcarrier(line, 0);
        say("OK");
        if (text == "ATS0=1" && script.answers) {
            say("RING");
            connect();
        }
    }
    void run()
    {
        std::string current;
        auto last = Clock::now();
        const auto guard = std::chrono::milliseconds(script.guardms);
        bool quietbefore = false;
        while (!stop) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (pendingdrop) {
                    pendingdrop = false;
                    os::setserialcarrier(line, 0);
                    data = false;
                    say("NO CARRIER");
                }
            }
            if (data && plus == 3 && Clock::now() - last >= guard) {
                plus = 0;
                data = false;
                say("OK");
            }
            os::serialwait(port, true, false, data && plus == 3 ? 2 : 20);
            char buffer[256];
            const int n = os::serialread(port, buffer, sizeof buffer);
            for (int i = 0; i < n; i++) {
                const char c = buffer[i];
                const auto now = Clock::now();
                if (data) {
                    // "+++" counts only after a quiet guard time and with nothing after it.
                    if (c == '+' && (plus > 0 || now - last >= guard)) {
                        if (plus == 0)
                            quietbefore = true;
                        plus++;
                    } else {
                        plus = 0;
                    }
                    if (plus > 3 || !quietbefore)
                        plus = 0;
                    last = now;
                    continue;
                }
                last = now;
                if (echo && current.empty() && c != '\r' && c != '\n')
                    write(script.noise);
                if (echo)
                    write(std::string(1, c));
                if (c == '\r') {
                    command(current);
                    current.clear();
                } else if (c != '\n' && current.size() < 200) {
                    current.push_back(c);
                }
            }
        }
    }

    int line;
    Script script;
    os::SerialPort* port = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> data{false};
    bool echo = true;
    int plus = 0;
    std::mutex lock;
    bool pendingdrop = false;
    std::vector<std::string> log;
};

}
