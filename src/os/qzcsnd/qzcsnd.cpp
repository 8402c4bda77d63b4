// Our stand-in for the external sound driver: it offers 16-bit stereo at
// 22050 Hz, runs the library's service and mix callbacks only from its serve
// (220.5 frames a serve on average, in multiples of 16, the remainder
// carried), and hands what was mixed to SDL audio through a ring buffer that
// the device's thread drains without ever calling into the library. Without a
// device nothing is heard. VAROVM_AUDIO_WAV=FILE also writes every mixed frame
// to FILE as a WAV file whose header is valid from the start and brought up
// to date every second and at stop. It has no 3D hardware. A run at a time
// scale (VAROVM_TIMESCALE above 1) mixes too fast to be heard: the sound is
// off, no device and no WAV file.
#include "os/qzcsnd/qzcsnd.h"

#include <SDL2/SDL.h>

#include "os/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#define QZC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int RATE = 22050;
constexpr int CAPS = 0x0808;                // 16-bit stereo, 22050 Hz
constexpr size_t RING = RATE * 2;           // one second of stereo samples
constexpr int MAXSERVE = 256;               // frames one serve mixes at most

struct Callbacks {
    QzcMixCallback mix;
    QzcChannelCallback freechannel;
    QzcPrintCallback error, monolog;
    QzcServiceCallback service;
    QzcPrintCallback print;
    QzcDirectionCallback direction;
};

struct Driver {
    Callbacks callbacks{};
    int capsoverride = 0;
    bool started = false;
    int format = 0;
    unsigned owedhalves = 0;   // frames owed, times two (220.5 a serve)
    uint8_t mixbuffer[MAXSERVE * 4];
    int16_t frames[MAXSERVE * 2];

    // Shared with the device's thread.
    std::mutex lock;
    std::vector<int16_t> ring = std::vector<int16_t>(RING, 0);
    size_t readat = 0, filled = 0;
    bool audioinit = false;
    SDL_AudioDeviceID device = 0;

    FILE* wav = nullptr;
    uint32_t wavframes = 0, sinceheader = 0;

    // Nothing of SDL here: this runs while the module is unloaded, under the
    // loader's lock, which SDL's own threads may be waiting for. Stop has
    // already closed the device.
    ~Driver() { closewav(); }

    void closedevice()
    {
        if (device)
            SDL_CloseAudioDevice(device);
        if (audioinit)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device = 0;
        audioinit = false;
        std::lock_guard<std::mutex> hold(lock);
        readat = filled = 0;
    }

    void writeheader()
    {
        uint8_t h[44];
        auto le32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        auto le16 = [&](int at, uint32_t v) {
            h[at] = static_cast<uint8_t>(v);
            h[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        const uint32_t data = wavframes * 4;
        std::memcpy(h, "RIFF", 4);
        le32(4, 36 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        le32(16, 16);
        le16(20, 1);
        le16(22, 2);
        le32(24, RATE);
        le32(28, RATE * 4);
        le16(32, 4);
        le16(34, 16);
        std::memcpy(h + 36, "data", 4);
        le32(40, data);
        std::fseek(wav, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, wav);
        std::fseek(wav, 0, SEEK_END);
        std::fflush(wav);
        sinceheader = 0;
    }
    void openwav()
    {
        const char* name = std::getenv("VAROVM_AUDIO_WAV");
        if (wav || !name || !*name)
            return;
        wav = std::fopen(name, "wb");
        if (wav)
            writeheader();
    }
    void closewav()
    {
        if (!wav)
            return;
        writeheader();
        std::fclose(wav);
        wav = nullptr;
    }

    void opendevice()
    {
        if (device || audioinit)
            return;
        audioinit = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!audioinit)
            return;
        SDL_AudioSpec want{};
        want.freq = RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = drain;
        want.userdata = this;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }

    // The device's thread: what the ring holds, then silence.
    static void drain(void* self, Uint8* stream, int bytes)
    {
        Driver* d = static_cast<Driver*>(self);
        int16_t* out = reinterpret_cast<int16_t*>(stream);
        size_t want = static_cast<size_t>(bytes) / 2;
        std::lock_guard<std::mutex> hold(d->lock);
        const size_t n = std::min(want, d->filled);
        for (size_t i = 0; i < n; ++i) {
            out[i] = d->ring[d->readat];
            d->readat = (d->readat + 1) % RING;
        }
        d->filled -= n;
        std::fill(out + n, out + want, int16_t(0));
    }

    // The mixed frames as 16-bit stereo, whatever the output format.
    void tostereo(int count)
    {
        const int f = format & 0xFF;
        for (int i = 0; i < count; ++i) {
            int16_t l, r;
            if (f & 8) {
                std::memcpy(&l, mixbuffer + 4 * i, 2);
                std::memcpy(&r, mixbuffer + 4 * i + 2, 2);
            } else if (f & 2) {
                l = static_cast<int16_t>((mixbuffer[2 * i] - 128) << 8);
                r = static_cast<int16_t>((mixbuffer[2 * i + 1] - 128) << 8);
            } else if (f & 4) {
                std::memcpy(&l, mixbuffer + 2 * i, 2);
                r = l;
            } else {
                l = r = static_cast<int16_t>((mixbuffer[i] - 128) << 8);
            }
            frames[2 * i] = l;
            frames[2 * i + 1] = r;
        }
    }

    void deliver(int count)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            for (int i = 0; i < 2 * count; ++i) {
                if (filled == RING) {   // nobody drains: drop the oldest
                    readat = (readat + 1) % RING;
                    --filled;
                }
                ring[(readat + filled) % RING] = frames[i];
                ++filled;
            }
        }
        if (wav) {
            std::fwrite(frames, 4, static_cast<size_t>(count), wav);
            wavframes += static_cast<uint32_t>(count);
            sinceheader += static_cast<uint32_t>(count);
            if (sinceheader >= RATE)
                writeheader();
        }
    }
};

Driver& driver()
{
    static Driver* d = new Driver;
    return *d;
}

// The module's state goes with it when it is unloaded.
struct Unload {
    ~Unload() { delete &driver(); }
} unload;

}  // namespace

QZC_EXPORT int iSNDdllversion()
{
    return QZCSND_VERSION;
}

QZC_EXPORT void iSNDdirectsetfunctions(QzcMixCallback mix, QzcChannelCallback freechannel, QzcPrintCallback error,
                                       QzcPrintCallback monolog, QzcServiceCallback service, QzcPrintCallback print,
                                       QzcDirectionCallback direction)
{
    driver().callbacks = Callbacks{mix, freechannel, error, monolog, service, print, direction};
}

QZC_EXPORT int iSNDdirectcaps(intptr_t)
{
    return driver().capsoverride ? driver().capsoverride : CAPS;
}

QZC_EXPORT int iSNDdirectstart(int format, intptr_t)
{
    Driver& d = driver();
    d.format = format;
    if (os::parsetimescale(std::getenv("VAROVM_TIMESCALE")) <= 1) {
        d.opendevice();
        d.openwav();
    }
    if (d.device)
        SDL_PauseAudioDevice(d.device, 0);
    d.started = true;
    return 0;
}

QZC_EXPORT int iSNDdirectstop()
{
    Driver& d = driver();
    d.closedevice();
    d.started = false;
    if (d.wav)
        d.writeheader();
    return 0;
}

QZC_EXPORT int iSNDdirectserve()
{
    Driver& d = driver();
    if (!d.started)
        return 0;
    if (d.callbacks.service)
        d.callbacks.service();
    d.owedhalves += 441;
    const int count = static_cast<int>(d.owedhalves / 2) & ~15;
    d.owedhalves -= static_cast<unsigned>(count) * 2;
    if (count > 0 && d.callbacks.mix) {
        d.callbacks.mix(d.mixbuffer, count);
        d.tostereo(count);
        d.deliver(count);
    }
    return 0;
}

QZC_EXPORT intptr_t iSNDdirectcreate3dbuf(int, int, int, int, int, int, int, intptr_t)
{
    return 0;
}

QZC_EXPORT int iSNDdirectremovebuf(intptr_t)
{
    return 0;
}

QZC_EXPORT int iSNDdirectplay3d(intptr_t, int, int, int, int, int, int)
{
    return -1;
}

QZC_EXPORT int iSNDdirectpos3d(int, int, int)
{
    return 0;
}

QZC_EXPORT int iSNDdirectvol(int, int)
{
    return 0;
}

QZC_EXPORT int iSNDdirectrate(int, int)
{
    return 0;
}

QZC_EXPORT int iSNDdirectstopbuf(int)
{
    return 0;
}

QZC_EXPORT void qzcsndtestcaps(int caps)
{
    driver().capsoverride = caps;
}
