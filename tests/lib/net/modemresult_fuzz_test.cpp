// Fuzzing the modem result reader: whatever a modem (or a line with no modem)
// sends is matched against the result table, as a buffer and a character at a
// time as the command engine reads, without reading past the bytes, never
// holding more than its 41 characters, and with only the table's codes, or a
// bare number once numbers were seen, coming out.
//
// Run in test_net as a bounded mutation run, or as the libFuzzer target
// fuzz_modemresult (make fuzz).
#include <cstring>
#include <string>

#include "fuzzing.h"
#include "lib/net/modem.h"

namespace {

bool tablecode(int code)
{
    for (const ModemResultEntry& e : modemresults)
        if (e.code == code)
            return true;
    return false;
}

const char* checkoutput(const uint8_t* data, size_t size)
{
    resetmodemresults();
    // As the reader keeps it: control characters as "_", in a copy of the
    // exact size.
    std::string buffer(reinterpret_cast<const char*>(data), size);
    for (char& c : buffer)
        if (uint8_t(c) < 32)
            c = '_';
    std::vector<char> exact(buffer.begin(), buffer.end());
    int numeric = 0;
    const int code = matchmodemresult(exact.data(), exact.size(), &numeric);
    if (code != -1 && !tablecode(code))
        return "a buffer matched a code the table does not hold";
    // A character at a time, a fresh reader after each result or a full line.
    ModemResultReader reader;
    startmodemresult(&reader);
    for (size_t i = 0; i < size; i++) {
        const int got = feedmodemresult(&reader, char(data[i]));
        if (reader.count > MODEMRESULTCHARS || reader.line[reader.count] != 0)
            return "the reader's line ran past its 41 characters";
        if (got < -1)
            return "a character gave a negative code other than none";
        if (got >= 0 && !tablecode(got) && (got >= 10 || !modemnumericmode()))
            return "a result that is neither the table's nor a bare number below 10 after numbers";
        if (got >= 0 && std::strcmp(modemlastresult(), "") != 0 && !tablecode(got))
            return "a result off the table left a table text";
        if (got >= 0 || reader.count == MODEMRESULTCHARS)
            startmodemresult(&reader);
    }
    return nullptr;
}

std::vector<FuzzBytes> outputseeds()
{
    std::vector<FuzzBytes> seeds;
    for (const ModemResultEntry& e : modemresults) {
        const std::string verbal = std::string("AT\r\r\n") + e.text + "\r\n";
        seeds.emplace_back(verbal.begin(), verbal.end());
        const std::string number = std::string("ATD123\r") + (e.numeric + 1);
        seeds.emplace_back(number.begin(), number.end() - 1);
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ModemResultFuzz, checkoutput, outputseeds)
