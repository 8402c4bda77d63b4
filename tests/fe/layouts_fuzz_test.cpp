// The screen list and the layouts come from the install tree: any bytes must
// load into screens whose objects all belong to them, or be refused with the
// front end's file message (or "Not enough memory" for more objects than the
// pool holds), never read or write past a text or a field. Every registered
// type's keys are offered, as in the game.
//
// The input is the list, then the layouts of the screens "S0" to "S7", cut
// apart at each byte 0xFF; its first byte says the mode (bit 0: the in-match
// menus) and whether the files come as the mode's archive (bit 1) or loose.
// See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/fefatal.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fefuzz.h"
#include "fuzzing.h"
#include "lib/core/fatal.h"
#include "lib/io/bigwrite.h"

namespace {

constexpr int LAYFUZZ_SCREENS = 8;
constexpr uint8_t LAYFUZZ_CUT = 0xFF;
constexpr uint8_t LAYFUZZ_INGAME = 1, LAYFUZZ_ARCHIVE = 2;

// How a refused layout leaves the loader here instead of ending the program.
struct LayRefused {
    int kind;
};

void layrefuse(int kind, const char*)
{
    throw LayRefused{kind};
}

std::vector<std::string> laypieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] != LAYFUZZ_CUT)
            pieces.back() += char(data[i]);
        else if (pieces.size() < LAYFUZZ_SCREENS + 1)
            pieces.emplace_back();
    }
    return pieces;
}

std::string layscreenname(int i)
{
    return "S" + std::to_string(i);
}

// The input's files into the tree, and those of the input before taken away.
bool layputfiles(const std::vector<std::string>& pieces, bool ingame, bool packed)
{
    const std::string directory = ingame ? "fe/ingame/" : "fe/layouts/";
    const std::string list = ingame ? "fe/ingame/ingame.lst" : "fe/fe.lst";
    std::error_code e;
    for (const char* d : {"fe/ingame", "fe/layouts", "fe/pack/layouts"})
        std::filesystem::remove_all(fefuzz::treepath() / d, e);
    std::filesystem::remove(fefuzz::treepath() / "fe/fe.lst", e);
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back(list, pieces[0]);
    for (size_t i = 1; i < pieces.size(); i++)
        files.emplace_back(directory + layscreenname(int(i - 1)) + ".LAY", pieces[i]);
    if (!packed) {
        for (const auto& [name, text] : files)
            if (!fefuzz::writefile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                return false;
        return true;
    }
    std::vector<BigWriteEntry> entries;
    for (const auto& [name, text] : files)
        entries.push_back({name.substr(name.rfind('/') + 1), std::vector<uint8_t>(text.begin(), text.end())});
    std::vector<uint8_t> image;
    if (!buildbigfile(BIGFILE_BIGF, entries, image))
        return false;
    const char* archive = ingame ? "fe/pack/layouts/iglay.big" : "fe/pack/layouts/layouts.big";
    return fefuzz::writefile(archive, image.data(), image.size());
}

// What loaded must hang together: names that end inside their field, modes
// the manager knows, and objects of registered types chained to their screen.
const char* laycheckscreens(const ScreenRecord* screens, int count)
{
    if (count < 0 || (count > 0 && !screens))
        return "a count without screens";
    for (int i = 0; i < count; i++) {
        const ScreenRecord& s = screens[i];
        if (!std::memchr(s.name, 0, sizeof s.name))
            return "a screen name without its end";
        if (s.mode > 2)
            return "a screen mode past 2";
        int objects = 0;
        for (const LayoutObject* o = s.first; o; o = o->next) {
            if (o->screen != &s)
                return "an object chained to another screen";
            if (!findtype(o->type))
                return "an object of a type not registered";
            if (++objects > 1 << 20)
                return "an object chain without its end";
        }
    }
    return nullptr;
}

const char* checklayouts(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "no fonts";
    if (size == 0)
        return nullptr;
    const bool ingame = data[0] & LAYFUZZ_INGAME, packed = data[0] & LAYFUZZ_ARCHIVE;
    if (!layputfiles(laypieces(data + 1, size - 1), ingame, packed))
        return nullptr;
    setfemodefortests(ingame ? 2 : 1);
    createferes(1024 * 1024);
    createobjectpool(128 * 1024);
    setfefatalhook(layrefuse);
    const char* broken = nullptr;
    try {
        createtyperegistry(FETYPE_CAPACITY);
        registerfetypes();
        ScreenRecord* screens = nullptr;
        const int count = loadlayouts(&screens, ingame ? ".\\fe\\ingame\\ingame.lst" : ".\\fe\\fe.lst");
        broken = laycheckscreens(screens, count);
    } catch (const LayRefused& r) {
        if (r.kind != FEFATAL_FILE && r.kind != FEFATAL_MEMORY)
            broken = "a refusal with another message";
    }
    setfefatalhook(nullptr);
    libreporterrors = 1;
    closelayfile();
    freetyperegistry();
    freeferes();
    setfemodefortests(1);
    return broken;
}

std::vector<FuzzBytes> layoutsseeds()
{
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const std::vector<LayObjectSpec> first = {
        {2, Keys{{"XPOSITION", "0"}, {"YPOSITION", "0"}, {"WIDTH", "640"}, {"HEIGHT", "480"}, {"OBJECTNAME", "back"}}},
        {4, Keys{{"XPOSITION", "520"}, {"YPOSITION", "430"}, {"OBJECTNAME", "quit"}, {"OPAQUE", "1"}, {"NOSFX", "0"}}},
        {36, Keys{{"VPATH", "..\\titles\\"}, {"FNAME", "a.fsh"}, {"SHAPEID", "NULL"}, {"BOXWIDTH", "H40"},
                  {"BOXHEIGHT", "0032"}, {"MOVEABLE", "1"}, {"INITMOVETYPE", "left"}}},
        {35, Keys{{"VPATH", ".\\fe\\global\\"}, {"FNAME", "b.fsh"}, {"SHAPEID", "pane"}, {"LEFTBORDER", "4"},
                  {"TOPBORDER", "6"}, {"NOCLICKS", "1"}}},
    };
    const std::vector<LayObjectSpec> second = {
        {32, Keys{{"XPOSITION", "1 0"}, {"WIDTH", "5+"}, {"OBJECTNAME", "ab"}, {"MOVEABLE", "0"},
                  {"INITMOVETYPE", "rite"}}},
        {7, Keys{{"OBJECTNAME", "0"}}},
    };
    const std::string list = writelaylist({{layscreenname(0), 0}, {layscreenname(1), 1}, {layscreenname(2), 2}});
    const std::string cut(1, char(LAYFUZZ_CUT));
    const std::string commented = "; a screen of nothing\r\n[SCREEN]\r\nNUMOBJECTS = 0 ; none\r\n[OBJECTS]\r\n";
    const std::string files = list + cut + writelayout(first) + cut + writelayout(second) + cut + commented;
    std::vector<FuzzBytes> seeds;
    for (char how = 0; how < 4; how++) {
        const std::string seed = how + files;
        seeds.push_back(FuzzBytes(seed.begin(), seed.end()));
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(LayoutsFuzz, checklayouts, layoutsseeds)
