// fegen: the front end's data of our data set: the screen lists and a layout
// for every screen the front end binds code to, loose and in the layout
// archives, and the pointer pack.
//
//   fegen write GAMEDIR LIST [SCREENDIR]
//
// writes into the install tree GAMEDIR and names every file it wrote in LIST
// (one a line, as the game names it) for the loader's check table. The same
// run writes the same bytes.
//
// A screen's layout comes from its source SCREENDIR/NAME.txt when there is
// one: "#" comment lines, blank lines, "object TYPE" to begin an object (TYPE
// is the registered type number) and "KEY = VALUE" lines for its keys, in
// the order the layout will hold them. A screen without a source is a stub:
// a background box of the screen's own colour over the whole picture (the
// main menu also has its quit button).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fe/engine/flowscreens.h"
#include "fe/engine/laywrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "toolfiles.h"

namespace {

constexpr int BOX_TYPE = 2;
constexpr int TEXTBUTTON_TYPE = 4;

struct Output {
    std::string game;
    std::vector<std::string> written;   // as the game names them

    bool put(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(game) / name;
        std::error_code e;
        std::filesystem::create_directories(path.parent_path(), e);
        if (!writefile(path.string().c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
            std::fprintf(stderr, "fegen: cannot write %s\n", path.string().c_str());
            return false;
        }
        std::string gamename = name;
        for (char& c : gamename)
            if (c == '/')
                c = '\\';
        written.push_back(gamename);
        return true;
    }
};

// A colour of the screen's own, from its name: mid tones, so that text of
// either shade reads over it.
std::string colourof(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    const uint32_t r = 0x30 + (h & 0x7F), g = 0x30 + ((h >> 8) & 0x7F), b = 0x30 + ((h >> 16) & 0x7F);
    char text[16];
    std::snprintf(text, sizeof text, "H%02X%02X%02X", r, g, b);
    return text;
}

std::vector<LayObjectSpec> stubscreen(const std::string& name)
{
    std::vector<LayObjectSpec> objects = {{BOX_TYPE,
                                           {{"XPOSITION", "0"},
                                            {"YPOSITION", "0"},
                                            {"WIDTH", "640"},
                                            {"HEIGHT", "480"},
                                            {"FNAME", "RECT"},
                                            {"BOXWIDTH", "640"},
                                            {"BOXHEIGHT", "480"},
                                            {"SOLID", "1"},
                                            {"FILLCOLOUR", colourof(name)},
                                            {"OBJECTNAME", "back"}}}};
    if (name == "feflow06")
        objects.push_back({TEXTBUTTON_TYPE,
                           {{"XPOSITION", "520"}, {"YPOSITION", "430"}, {"WIDTH", "100"}, {"HEIGHT", "30"},
                            {"OBJECTNAME", "quit"}}});
    return objects;
}

std::string trimmedsource(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A screen's source, read as the header says; a malformed line stops the
// run with its place, so that no half-read screen reaches the data set.
std::optional<std::vector<LayObjectSpec>> readscreensource(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<LayObjectSpec> objects;
    std::string raw;
    for (int number = 1; std::getline(in, raw); number++) {
        const std::string text = trimmedsource(raw);
        if (text.empty() || text[0] == '#')
            continue;
        if (text.rfind("object ", 0) == 0) {
            const std::string type = trimmedsource(text.substr(7));
            if (!type.empty() && type.find_first_not_of("0123456789") == std::string::npos && type.size() < 4) {
                objects.push_back({std::stoi(type), {}});
                continue;
            }
        } else if (const size_t equals = text.find('='); equals != std::string::npos && !objects.empty()) {
            const std::string key = trimmedsource(text.substr(0, equals));
            if (!key.empty() && key.find(' ') == std::string::npos) {
                objects.back().keys.emplace_back(key, trimmedsource(text.substr(equals + 1)));
                continue;
            }
        }
        std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", path.c_str(), number, text.c_str());
        return std::nullopt;
    }
    if (objects.empty()) {
        std::fprintf(stderr, "fegen: %s: no object\n", path.c_str());
        return std::nullopt;
    }
    return objects;
}

// One mode's list and layouts, loose and as one archive.
bool writemode(Output& out, const FlowScreen* screens, const std::string& sources, const std::string& list,
               const std::string& directory, const std::string& archive)
{
    std::vector<LayListEntry> entries;
    std::vector<BigWriteEntry> packed;
    for (const FlowScreen* s = screens; s->name; s++) {
        entries.push_back({s->name, s->mode});
        const std::string source = sources + "/" + s->name + ".txt";
        std::vector<LayObjectSpec> objects;
        if (!sources.empty() && std::filesystem::exists(source)) {
            auto read = readscreensource(source);
            if (!read)
                return false;
            objects = std::move(*read);
        } else {
            objects = stubscreen(s->name);
        }
        const std::string text = writelayout(objects);
        const std::string file = std::string(s->name) + ".LAY";
        if (!out.put(directory + file, text))
            return false;
        packed.push_back({file, std::vector<uint8_t>(text.begin(), text.end())});
    }
    const std::string listtext = writelaylist(entries);
    const std::string bare = list.substr(list.rfind('/') + 1);
    packed.insert(packed.begin(), {bare, std::vector<uint8_t>(listtext.begin(), listtext.end())});
    std::vector<uint8_t> image;
    if (!buildbigfile(BIGFILE_BIGF, packed, image))
        return false;
    return out.put(list, listtext) && out.put(archive, std::string(image.begin(), image.end()));
}

// The pointer: an arrow with its alpha channel, and its 8-bit twin.
std::string pointerpack()
{
    constexpr int SIZE = 16;
    std::vector<uint8_t> argb(SIZE * SIZE * 4, 0), indexed(SIZE * SIZE, 0);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x <= y * 2 / 3; x++) {
            const bool edge = x == 0 || x == y * 2 / 3 || y == SIZE - 1;
            const uint8_t v = edge ? 0x00 : 0xFF;
            uint8_t* p = &argb[size_t(y * SIZE + x) * 4];
            p[0] = p[1] = p[2] = v;   // blue, green, red
            p[3] = 0xFF;
            indexed[size_t(y * SIZE + x)] = edge ? 16 : 15;
        }
    std::vector<uint8_t> image;
    if (!buildshapebank({{"arow", buildshapebytes(SHAPE_32BIT, SIZE, SIZE, argb)},
                         {"ar8 ", buildshapebytes(SHAPE_8BIT, SIZE, SIZE, indexed)}},
                        image))
        return {};
    return std::string(image.begin(), image.end());
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc != 4 && argc != 5) || std::string(argv[1]) != "write") {
        std::fprintf(stderr, "usage: fegen write GAMEDIR LIST [SCREENDIR]\n");
        return 2;
    }
    Output out{argv[2], {}};
    const std::string pointer = pointerpack();
    if (pointer.empty() || !out.put("fe/pack/maus.pak", pointer))
        return 1;
    const std::string sources = argc == 5 ? argv[4] : "";
    if (!writemode(out, frontendscreens, sources, "fe/fe.lst", "fe/layouts/", "fe/pack/layouts/layouts.big") ||
        !writemode(out, ingamescreens, sources, "fe/ingame/ingame.lst", "fe/ingame/", "fe/pack/layouts/iglay.big"))
        return 1;
    std::string list;
    for (const std::string& name : out.written)
        list += name + "\n";
    if (!writefile(argv[3], reinterpret_cast<const uint8_t*>(list.data()), list.size())) {
        std::fprintf(stderr, "fegen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
