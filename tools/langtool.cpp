// langtool: writes a language-string file from its readable source, and
// prints what a written file holds.
//
//   langtool write SOURCE.txt OUT.bin    the file of 2031 strings (see shell/langstrings.h)
//   langtool dump FILE.bin               "number<TAB>text" of every string that is not empty
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/langstrings.h"

namespace {

// Binary mode keeps every byte as stored, zeros included, which dump needs to find string ends. An
// empty file still gives true with an empty string.
bool readall(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int write(const char* source, const char* target)
{
    std::string text;
    if (!readall(source, text)) {
        std::fprintf(stderr, "langtool: cannot read %s\n", source);
        return 1;
    }
    std::vector<std::string> strings;
    int line = 0;
    std::string error;
    if (!parselangsource(text, strings, &line, &error)) {
        std::fprintf(stderr, "langtool: %s:%d: %s\n", source, line, error.c_str());
        return 1;
    }
    // Opening the target truncates it, so this comes after the parse: a source that is refused
    // leaves an earlier output file as it was.
    const std::string image = makelangfile(strings);
    std::ofstream out(target, std::ios::binary);
    out.write(image.data(), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "langtool: cannot write %s\n", target);
        return 1;
    }
    return 0;
}

int dump(const char* file)
{
    std::string image;
    if (!readall(file, image)) {
        std::fprintf(stderr, "langtool: cannot read %s\n", file);
        return 1;
    }
    size_t at = 0;
    // Empty strings are skipped in print but still counted, so numbers stay true to position. The
    // bytes "A", 0, 0, "B", 0 print 0 for A and 2 for B.
    for (int number = 0; at < image.size(); ++number) {
        size_t end = image.find('\0', at);
        // A tail without its zero byte is printed with a mark and ends the loop; the status is
        // still 0.
        if (end == std::string::npos) {
            std::printf("%d\t%s\t(not terminated)\n", number, image.substr(at).c_str());
            break;
        }
        if (end > at)
            std::printf("%d\t%s\n", number, image.substr(at, end - at).c_str());
        at = end + 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    std::fprintf(stderr, "usage: langtool write SOURCE.txt OUT.bin | langtool dump FILE.bin\n");
    // Status 2 means wrong usage, apart from 1 for a failed read, parse or write.
    return 2;
}
