// Language files come from the install tree as they are: any bytes must index
// into strings that each end inside the file (or are empty), and the readable
// source the data tools read must be parsed or refused with its line.
//
// An input is a selector byte and the bytes: an even selector, a language
// file; an odd one, a source text. The seeds are the sample data set's source
// and the file our writer makes of it. See tests/fuzzing.h for the two ways
// to run it.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "shell/langstrings.h"

namespace {

std::string samplesource()
{
    std::ifstream in(VAROVM_SOURCE_DIR "/data/lang/fceng.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ready()
{
    // An arena another test made stays: starting it over would leave what
    // those tests took from it (the front end's zone list) pointing into
    // freed memory.
    static const bool done = [] {
        initthreads();
        return getmemclass(0) || initmemory(16 * 1024 * 1024) != 0;
    }();
    return done;
}

const char* checkfile(const uint8_t* data, size_t size)
{
    // An empty file never reaches the index: the loader gives no block.
    void* block = size ? reservememadr("fuzz", int32_t(size), 0) : nullptr;
    if (!block)
        return nullptr;
    std::memcpy(block, data, size);
    const char* broken = nullptr;
    if (alloclangstrings(LANGSTRING_COUNT, 0) != 0) {
        broken = "no string table";
    } else {
        indexlangstrings(block);
        const char* start = static_cast<const char*>(block);
        for (int i = -2; i < LANGSTRING_COUNT + 2 && !broken; i++) {
            const char* s = getlangstring(i);
            if (!s)
                broken = "a null string";
            else if (*s && (s < start || s >= start + size || !std::memchr(s, 0, size_t(start + size - s))))
                broken = "a string that does not end inside the file";
        }
        for (int id = -1; id <= LANGTEXTID_COUNT && !broken; id += 7)
            if (langstringforid(id) >= LANGSTRING_COUNT)
                broken = "a text id naming a string beyond the table";
        if (freelangstrings() != 0)
            broken = "the table forgot its block";
    }
    freememadr(block);
    return broken;
}

const char* checksource(const uint8_t* data, size_t size)
{
    std::vector<std::string> strings;
    int badline = -1;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (parselangsource(text, strings, &badline, &error)) {
        if (strings.size() > size_t(LANGSTRING_COUNT))
            return "more strings than the table holds";
        for (const std::string& s : strings)
            if (s.find('\0') != std::string::npos)
                return "a parsed string with a zero byte";
        const std::string file = makelangfile(strings);
        return checkfile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    }
    const long lines = long(std::count(text.begin(), text.end(), '\n')) + 1;
    if (badline < 1 || badline > lines)
        return "a refused source without the line at fault";
    if (error.empty())
        return "a refused source without a message";
    return nullptr;
}

const char* checklang(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no memory";
    if (size < 1)
        return nullptr;
    return data[0] % 2 ? checksource(data + 1, size - 1) : checkfile(data + 1, size - 1);
}

std::vector<FuzzBytes> langseeds()
{
    const std::string source = samplesource();
    std::vector<std::string> strings;
    int badline;
    std::string error;
    std::vector<FuzzBytes> seeds;
    FuzzBytes text{1};
    text.insert(text.end(), source.begin(), source.end());
    seeds.push_back(text);
    if (parselangsource(source, strings, &badline, &error)) {
        const std::string file = makelangfile(strings);
        FuzzBytes bytes{0};
        bytes.insert(bytes.end(), file.begin(), file.end());
        seeds.push_back(bytes);
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(LangStringsFuzz, checklang, langseeds)
