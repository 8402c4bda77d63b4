// fegen: the front end's data of our data set: the screen lists and a layout
// for every screen the front end binds code to, loose and in the layout
// archives, the pointer pack and the fonts.
//
//   fegen write GAMEDIR LIST [DATADIR]
//   fegen dump FILE      any of the front end's files, one thing a line
//   fegen picture FILE N OUT   picture N of a shape bank as a PPM
//
// writes into the install tree GAMEDIR from the sources in DATADIR (our
// data/fe) and names every file it wrote in LIST (one a line, as the game
// names it) for the loader's check table. The same run writes the same
// bytes. Without DATADIR every screen is a stub and no font is written.
//
// A screen's layout comes from its source DATADIR/screens/NAME.txt when there is
// one: "#" comment lines, blank lines, "object TYPE" to begin an object (TYPE
// is the registered type number) and "KEY = VALUE" lines for its keys, in
// the order the layout will hold them; a line "lineups" stands for the two
// line-up panels of the launch screens. A screen without a source is a stub:
// a background box of the screen's own colour over the whole picture (the
// main menu also has its quit button, the confirm pop-up its yes button).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/fefatal.h"
#include "fe/engine/feres.h"
#include "fe/engine/flowscreens.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"
#include "fe/engine/laywrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "fekit.h"
#include "toolfiles.h"

bool startmemory()
{
    // Some types make their drawing windows when they are registered.
    static const bool up = initthreads() && (getmemclass(0) || initmemory(STARTUP_ARENA_SIZE) != 0) && (initrow(), true);
    return up;
}

bool Output::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = std::filesystem::path(game) / name;
    std::error_code e;
    std::filesystem::create_directories(path.parent_path(), e);
    if (!writefile(path.string().c_str(), bytes)) {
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

namespace {

constexpr int BOX_TYPE = 2;
constexpr int TEXTBUTTON_TYPE = 4;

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

// A screen without a source of its own: its family's background (a pop-up
// its framed panel, an in-match screen a shade over the match) and its
// title band; without a title, a box of the screen's own colour. The main
// menu also has its quit button, the confirm pop-up its yes button, so that
// a stub front end can still be left.
std::vector<LayObjectSpec> stubscreen(const std::string& name, const ScreenTitle* title)
{
    using Keys = std::vector<std::pair<std::string, std::string>>;
    std::vector<LayObjectSpec> objects;
    auto box = [&](int x, int y, int w, int h, Keys keys, const char* objectname) {
        Keys all = {{"XPOSITION", std::to_string(x)}, {"YPOSITION", std::to_string(y)},
                    {"WIDTH", std::to_string(w)},     {"HEIGHT", std::to_string(h)},
                    {"BOXWIDTH", std::to_string(w)},  {"BOXHEIGHT", std::to_string(h)}};
        all.insert(all.end(), keys.begin(), keys.end());
        all.emplace_back("OBJECTNAME", objectname);
        objects.push_back({BOX_TYPE, all});
    };
    if (!title) {
        box(0, 0, 640, 480, {{"FNAME", "RECT"}, {"SOLID", "1"}, {"FILLCOLOUR", colourof(name)}}, "back");
    } else {
        const bool popup = title->family == "popup";
        const int x = popup ? (640 - POPUP_WIDTH) / 2 : 0, y = popup ? (480 - POPUP_HEIGHT) / 2 : 0;
        const int w = popup ? POPUP_WIDTH : 640, h = popup ? POPUP_HEIGHT : 480;
        if (title->family == "ingame")
            box(x, y, w, h, {{"FNAME", "RECT"}, {"SHADOW", "1"}}, "back");
        else
            box(x, y, w, h,
                {{"VPATH", "..\\global\\"}, {"FNAME", popup ? "popup.fsh" : "fam_" + title->family + ".fsh"},
                 {"SHAPEID", "back"}},
                "back");
        box(x, y, w, 44, {{"VPATH", "..\\" + name + "\\"}, {"FNAME", "title.fsh"}, {"SHAPEID", "titl"}}, "titl");
    }
    if (name == "feflow06")
        objects.push_back({TEXTBUTTON_TYPE,
                           {{"XPOSITION", "520"}, {"YPOSITION", "430"}, {"WIDTH", "100"}, {"HEIGHT", "30"},
                            {"OBJECTNAME", "quit"}}});
    if (name == "feflow37")
        objects.push_back({TEXTBUTTON_TYPE,
                           {{"XPOSITION", "300"}, {"YPOSITION", "300"}, {"WIDTH", "100"}, {"HEIGHT", "26"},
                            {"OBJECTNAME", "yes"}}});
    return objects;
}

// The two line-up panels the launch screens share: per side the team's
// name, its flag and eleven lines of a player and his position.
std::vector<LayObjectSpec> lineuppanels()
{
    constexpr int LABEL_TYPE = 0, LINES = 11;
    std::vector<LayObjectSpec> objects;
    auto label = [&](int x, int y, int w, int h, int font, int alignment, const std::string& name) {
        objects.push_back({LABEL_TYPE,
                           {{"XPOSITION", std::to_string(x)}, {"YPOSITION", std::to_string(y)},
                            {"WIDTH", std::to_string(w)}, {"HEIGHT", std::to_string(h)},
                            {"FONTID", std::to_string(font)}, {"ALIGNMENT", std::to_string(alignment)},
                            {"NORMALCOLOUR", "1"}, {"OBJECTNAME", name}}});
    };
    for (int side = 0; side < 2; side++) {
        const int left = side == 0 ? 30 : 330;
        const char l = side == 0 ? 'l' : 'r';
        objects.push_back({BOX_TYPE,
                           {{"XPOSITION", std::to_string(left)}, {"YPOSITION", "52"}, {"WIDTH", "280"},
                            {"HEIGHT", "416"}, {"FNAME", "RECT"}, {"BOXWIDTH", "280"}, {"BOXHEIGHT", "416"},
                            {"SHADOW", "1"}}});
        label(left + 10, 58, 260, 26, 2, 4, side == 0 ? "tmlt" : "tmrt");
        objects.push_back({BOX_TYPE,
                           {{"XPOSITION", std::to_string(left + 40)}, {"YPOSITION", "88"}, {"WIDTH", "200"},
                            {"HEIGHT", "120"}, {"FNAME", "RECT"}, {"BOXWIDTH", "200"}, {"BOXHEIGHT", "120"},
                            {"SOLID", "1"}, {"FILLCOLOUR", "HFF6080A0"},
                            {"OBJECTNAME", side == 0 ? "shdl" : "shdr"}}});
        for (int n = 0; n < LINES; n++) {
            char player[8], position[8];
            std::snprintf(player, sizeof player, "%cp%02d", l, n);
            std::snprintf(position, sizeof position, "%cs%02d", l, n);
            label(left + 10, 216 + n * 22, 170, 20, 1, 0, player);
            label(left + 184, 216 + n * 22, 86, 20, 1, 0, position);
        }
    }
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
        if (text == "lineups") {
            const std::vector<LayObjectSpec> panels = lineuppanels();
            objects.insert(objects.end(), panels.begin(), panels.end());
            continue;
        }
        if (text.rfind("object ", 0) == 0) {
            const std::string type = trimmedsource(text.substr(7));
            if (!type.empty() && type.find_first_not_of("0123456789") == std::string::npos && type.size() < 4) {
                objects.push_back({std::stoi(type), {}});
                continue;
            }
        } else if (const size_t equals = text.find('='); equals != std::string::npos && !objects.empty()) {
            // The loader drops blanks inside values and refuses an empty one.
            const std::string key = trimmedsource(text.substr(0, equals));
            const std::string value = trimmedsource(text.substr(equals + 1));
            if (!key.empty() && key.find_first_of(" \t") == std::string::npos && !value.empty() &&
                value.find_first_of(" \t;") == std::string::npos) {
                objects.back().keys.emplace_back(key, value);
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

// The objects the code looks up by name (data/fe/required.txt): screen,
// object name and type.
struct Required {
    std::string screen, object;
    int type;
};

std::optional<std::vector<Required>> readrequired(const std::string& path)
{
    std::vector<Required> rows;
    std::ifstream in(path);
    if (!in)
        return rows;
    std::string raw;
    for (int number = 1; std::getline(in, raw); number++) {
        const std::string text = trimmedsource(raw);
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream words(text);
        Required r;
        std::string rest;
        if (!(words >> r.screen >> r.object >> r.type) || (words >> rest) || r.object.size() > 4) {
            std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", path.c_str(), number, text.c_str());
            return std::nullopt;
        }
        rows.push_back(r);
    }
    return rows;
}

// The team ids of the sample database, in its order.
std::vector<int> databaseteams(const std::string& path)
{
    std::vector<int> teams;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        int id = 0;
        if (words >> kind >> id && kind == "team")
            teams.push_back(id);
    }
    return teams;
}

// Where the key check stands, for the front end's own refusal of a value.
std::string checking;

void refusedvalue(int, const char* message)
{
    std::fprintf(stderr, "fegen: %s: the front end refuses it (%s)\n", checking.c_str(), message);
    std::exit(1);
}

constexpr uint32_t CHECK_MEMORY = 4u << 20, CHECK_POOL = 2u << 20;

// Each object offered to its registered type as the loader offers it: every
// key must be taken by the type or by the common keys, and every object the
// code looks up must be there with its type.
bool checkscreen(const std::string& screen, const std::vector<LayObjectSpec>& objects,
                 const std::vector<Required>& required)
{
    if (!startmemory()) {
        std::fprintf(stderr, "fegen: no memory for the key check\n");
        return false;
    }
    setfefatalhook(refusedvalue);
    createferes(CHECK_MEMORY);
    createobjectpool(CHECK_POOL);
    createtyperegistry(FETYPE_CAPACITY);
    registerfetypes();
    bool ok = true;
    std::vector<std::pair<uint32_t, int>> names;
    for (size_t i = 0; i < objects.size() && ok; i++) {
        const LayObjectSpec& o = objects[i];
        const ObjectTypeEntry* type = findtype(o.type);
        if (!type) {
            std::fprintf(stderr, "fegen: %s: object %zu: no type %d is registered\n", screen.c_str(), i, o.type);
            ok = false;
            break;
        }
        LayoutObject* object = type->create();
        if (!object)
            break;
        object->x = object->y = -1000;
        object->width = object->height = 1000;
        object->type = uint8_t(o.type);
        for (const auto& [key, value] : o.keys) {
            LayStatement st{};
            std::snprintf(st.key, sizeof st.key, "%s", key.c_str());
            std::snprintf(st.value, sizeof st.value, "%s", value.c_str());
            for (char* c = st.key; *c; c++)
                *c = char(std::toupper(uint8_t(*c)));
            checking = screen + ": object " + std::to_string(i) + ": " + key + " = " + value;
            if (!(type->parse && type->parse(object, &st)) && !parsecommonkey(object, &st)) {
                std::fprintf(stderr, "fegen: %s: type %d does not read %s\n", (screen + ": object " + std::to_string(i)).c_str(),
                             o.type, key.c_str());
                ok = false;
                break;
            }
        }
        names.emplace_back(object->name, o.type);
    }
    freetyperegistry();
    freeferes();
    for (const Required& r : required) {
        if (!ok || r.screen != screen)
            continue;
        const uint32_t name = makefourcc(r.object.c_str());
        if (std::find(names.begin(), names.end(), std::make_pair(name, r.type)) == names.end()) {
            std::fprintf(stderr, "fegen: %s lacks its object \"%s\" of type %d\n", screen.c_str(), r.object.c_str(),
                         r.type);
            ok = false;
        }
    }
    return ok;
}

// One mode's list and layouts, loose and as one archive.
bool writemode(Output& out, const FlowScreen* screens, const std::string& sources,
               const std::vector<Required>& required, const std::vector<ScreenTitle>& titles, const std::string& list, const std::string& directory,
               const std::string& archive)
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
            const ScreenTitle* title = nullptr;
            for (const ScreenTitle& t : titles)
                if (t.name == s->name)
                    title = &t;
            objects = stubscreen(s->name, title);
        }
        if (!checkscreen(s->name, objects, required))
            return false;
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
    if (argc == 3 && std::string(argv[1]) == "dump") {
        std::string text;
        if (!startmemory() || !dumpfile(argv[2], text))
            return 1;
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "picture")
        return startmemory() && writepictureppm(argv[2], std::atoi(argv[3]), argv[4]) ? 0 : 1;
    if ((argc != 4 && argc != 5) || std::string(argv[1]) != "write") {
        std::fprintf(stderr, "usage: fegen write GAMEDIR LIST [DATADIR] | dump FILE | picture FILE N OUT\n");
        return 2;
    }
    Output out{argv[2], {}};
    const std::string pointer = pointerpack();
    if (pointer.empty() || !out.put("fe/pack/maus.pak", pointer))
        return 1;
    const std::string data = argc == 5 ? argv[4] : "";
    const std::string sources = data.empty() ? "" : data + "/screens";
    if (!data.empty() && !writefonts(out, data + "/fonts"))
        return 1;
    const auto required = readrequired(data.empty() ? "" : data + "/required.txt");
    if (!required)
        return 1;
    // A row for a screen neither list names is a slip of the pen.
    for (const Required& r : *required) {
        bool known = false;
        for (const FlowScreen* list : {frontendscreens, ingamescreens})
            for (const FlowScreen* s = list; s->name; s++)
                known = known || r.screen == s->name;
        if (!known) {
            std::fprintf(stderr, "fegen: required.txt names the screen %s, which no list holds\n", r.screen.c_str());
            return 1;
        }
    }
    std::vector<ScreenTitle> titles;
    if (!data.empty() && (!readtitles(data + "/titles.txt", titles) || !writepictures(out, data, titles) ||
                          !writenamedpictures(out, data, databaseteams(data + "/../db/fcdb.txt"))))
        return 1;
    if (!writemode(out, frontendscreens, sources, *required, titles, "fe/fe.lst", "fe/layouts/",
                   "fe/pack/layouts/layouts.big") ||
        !writemode(out, ingamescreens, sources, *required, titles, "fe/ingame/ingame.lst", "fe/ingame/",
                   "fe/pack/layouts/iglay.big"))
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
