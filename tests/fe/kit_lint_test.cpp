// The data set's screens as the front end loads them, every type
// registered: both lists load, each object the code looks up by name is
// there with its type, every picture a screen names can be had, and the
// screens keep the rules of a 640 x 480 front end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/fefatal.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/flowscreens.h"
#include "fe/engine/layouts.h"
#include "lib/core/fatal.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "kittree.h"

#if defined(VAROVM_GAME_DIR) && defined(VAROVM_FE_DATA)
namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void refuse(int, const char* message)
{
    throw Refused(message ? message : "");
}

struct Required {
    std::string screen, object;
    int type;
};

std::vector<Required> required()
{
    std::vector<Required> rows;
    std::ifstream in(std::string(VAROVM_FE_DATA) + "/required.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Required r;
        if (line.empty() || line[0] == '#' || !(words >> r.screen >> r.object >> r.type))
            continue;
        rows.push_back(r);
    }
    return rows;
}

std::string fourccname(uint32_t name)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += name >> shift & 0xFF ? char(name >> shift & 0xFF) : '.';
    return text;
}

// The team pages place their players, markers and arrows at run time: the
// layout's places are only where they start.
bool overlapsallowed(const std::string& screen)
{
    static const char* const placedatruntime[] = {"feflow72", "feflow73", "feflow74", "feflow75", "feflow76",
                                                  "feflow79", "feflow80", "igteam72", "igteam73", "igteam74",
                                                  "igteam75", "igteam79", "manmarks"};
    for (const char* s : placedatruntime)
        if (screen == s)
            return true;
    return false;
}

// Objects meant to share a place: the team choice's arrow areas over its
// flags, the options' four tab grids (one shown at a time), the replay
// viewer's pause and play (one shown at a time).
bool pairedoverlap(const std::string& a, const std::string& b)
{
    auto arrow = [](const std::string& n) { return n == "ltlb" || n == "ltrb" || n == "rtlb" || n == "rtrb"; };
    auto flag = [](const std::string& n) { return n == "fotl" || n == "fotr"; };
    auto tab = [](const std::string& n) { return n == "lst1" || n == "lst2" || n == "lst3" || n == "lst4"; };
    return (arrow(a) && flag(b)) || (flag(a) && arrow(b)) || (tab(a) && tab(b)) ||
           (a == "paus" && b == "play") || (a == "play" && b == "paus");
}

class FeKitLint : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        kittree::open();
        ASSERT_FALSE(HasFatalFailure());
        initrow();
        setfemodefortests(GetParam());
        createferes(8 * 1024 * 1024);
        createobjectpool(2 * 1024 * 1024);
        setfefatalhook(refuse);
    }
    void TearDown() override
    {
        setfefatalhook(nullptr);
        freetyperegistry();
        freeferes();
        setfemodefortests(1);
        kittree::close();
    }
};

TEST_P(FeKitLint, TheScreensLoadWhole)
{
    const bool ingame = GetParam() == 2;
    const FlowScreen* list = ingame ? ingamescreens : frontendscreens;
    int listed = 0;
    while (list[listed].name)
        listed++;
    createtyperegistry(FETYPE_CAPACITY);
    registerfetypes();
    ScreenRecord* screens = nullptr;
    int count = 0;
    try {
        count = loadlayouts(&screens, ingame ? ".\\fe\\ingame\\ingame.lst" : ".\\fe\\fe.lst");
    } catch (const Refused& r) {
        FAIL() << "the layouts are refused: " << r.what();
    }
    ASSERT_EQ(count, listed);

    // Each object the code looks up, with its type.
    for (const Required& r : required()) {
        const ScreenRecord* s = nullptr;
        for (int i = 0; i < count; i++)
            if (r.screen == screens[i].name)
                s = &screens[i];
        if (!s)
            continue;   // the other mode's screen
        bool found = false;
        for (const LayoutObject* o = s->first; o; o = o->next)
            found = found || (o->name == makefourcc(r.object.c_str()) && o->type == r.type);
        EXPECT_TRUE(found) << r.screen << " lacks " << r.object << " of type " << r.type;
    }

    for (int i = 0; i < count; i++) {
        const ScreenRecord& s = screens[i];
        SCOPED_TRACE(s.name);
        // A background box first that takes no input, covering the screen
        // (a pop-up's, its panel).
        ASSERT_NE(s.first, nullptr);
        EXPECT_EQ(s.first->type, 2);
        EXPECT_EQ(s.first->name, makefourcc("back"));
        if (s.mode == 0) {
            EXPECT_TRUE(s.first->x == 0 && s.first->y == 0 && s.first->width == 640 && s.first->height == 480);
        }
        for (const LayoutObject* o = s.first; o; o = o->next) {
            const std::string where = "object " + std::string(1, char(o->name >> 24)) + char(o->name >> 16) +
                                      char(o->name >> 8) + char(o->name);
            // Sliding objects start outside; the rest lie inside the screen.
            if (!o->move) {
                EXPECT_TRUE(o->x >= 0 && o->y >= 0 && o->x + o->width <= 640 && o->y + o->height <= 480)
                    << where << " at " << o->x << "," << o->y << " " << o->width << "x" << o->height;
            }
            if (o->mouse && !(o->options & OBJOPT_NOCLICKS)) {
                EXPECT_TRUE(o->width >= 16 && o->height >= 16) << where << " is too small to hit";
            }
        }
        // Two objects a click reaches do not share a pixel: a press there
        // would choose one of them by the order of the layout alone.
        auto clickable = [](const LayoutObject* o) {
            return o->mouse && !(o->options & OBJOPT_NOCLICKS) && o != o->screen->first && !o->move;
        };
        if (overlapsallowed(s.name))
            continue;
        for (const LayoutObject* a = s.first; a; a = a->next)
            for (const LayoutObject* b = a->next; b && clickable(a); b = b->next)
                if (clickable(b) && a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
                    b->y < a->y + a->height && !pairedoverlap(fourccname(a->name), fourccname(b->name)))
                    ADD_FAILURE() << s.name << ": " << fourccname(a->name) << " and " << fourccname(b->name) << " overlap";
    }

    // Every shape id an object names is in its picture's bank, and every
    // frame of an animation's sequences is in its file: read from the loose
    // layouts in the order the loader read them, since a VPATH holds from
    // one object to the next.
    setfeshapepath("");
    for (int i = 0; i < count; i++) {
        const std::string file = std::string(VAROVM_GAME_DIR) + (ingame ? "/fe/ingame/" : "/fe/layouts/") + list[i].name + ".LAY";
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        int slot = -1;
        std::vector<std::string> ids;
        auto checkobject = [&] {
            if (slot > 0 && !ids.empty()) {
                try {
                    acquirefeshape(slot);
                    for (const std::string& id : ids)
                        EXPECT_NE(getfeshape(slot, makefourcc(id.c_str())), nullptr)
                            << list[i].name << ": no shape " << id << " in picture " << slot;
                    releasefeshape(slot);
                } catch (const Refused& r) {
                    ADD_FAILURE() << list[i].name << ": " << r.what();
                }
            }
            slot = -1;
            ids.clear();
        };
        std::string line;
        while (std::getline(in, line, '\r')) {
            std::string key, value;
            kittree::statement(line, key, value);
            if (!key.empty() && key[0] == '[') {
                checkobject();
            } else if (key == "VPATH") {
                setfeshapepath(value.c_str());
            } else if (key == "FNAME" && value.find('.') != std::string::npos) {
                slot = registerfeshape(value.c_str());
            } else if ((key == "SHAPEID" || key == "BARSHAPEID" || key == "KNOBSHAPEID") && value.size() <= 4 &&
                       value != "NULL" && value != "null" && value != "0") {
                ids.push_back(value);
            } else if (key == "SEQUENCES") {
                std::istringstream fields(value);
                std::string field, name, last;
                std::getline(fields, field, ',');
                while (std::getline(fields, name, ',') && std::getline(fields, field, ',') && std::getline(fields, last, ',')) {
                    const int sequence = registerfeshape(name.c_str());
                    try {
                        acquirefeshape(sequence);
                        EXPECT_NE(getfeshapeentry(sequence, std::stoi(last) - 1), nullptr)
                            << list[i].name << ": " << name << " lacks frame " << last;
                        releasefeshape(sequence);
                    } catch (const Refused& r) {
                        ADD_FAILURE() << list[i].name << ": " << r.what();
                    }
                }
            }
        }
        checkobject();
    }

    // Every picture registered while loading can be had: from a pack, a
    // packed file or a loose one.
    for (int slot = 1; slot <= getfeshapecount(); slot++) {
        try {
            acquirefeshape(slot);
            releasefeshape(slot);
        } catch (const Refused& r) {
            ADD_FAILURE() << "picture " << slot << ": " << r.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FeKitLint, ::testing::Values(1, 2));

// The text ids the layouts name (the first number of each TEXTID), by screen.
std::vector<std::pair<std::string, int>> layouttextids()
{
    std::vector<std::pair<std::string, int>> ids;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VAROVM_FE_DATA) + "/screens")) {
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            int id = 0;
            if (std::sscanf(line.c_str(), "TEXTID = %d", &id) == 1 && id > 0)
                ids.emplace_back(e.path().stem().string(), id);
        }
    }
    return ids;
}

// Every language file is there, every text id a layout names has a string
// in each, and no text id the program knows reads empty in any.
TEST(FeKitTexts, EveryTextIdHasAStringInEveryLanguage)
{
    kittree::open();
    ASSERT_FALSE(HasFatalFailure());
    initlanguagestrings();
    const auto ids = layouttextids();
    EXPECT_GT(ids.size(), 100u);
    for (int language = 0; language < LANGUAGE_COUNT; language++) {
        SCOPED_TRACE(getlangfilename(language));
        loadlanguagestrings(language);
        ASSERT_EQ(getloadedlanguage(), language);
        for (const auto& [screen, id] : ids) {
            const int number = langstringforid(id);
            EXPECT_TRUE(number >= 0 && getlangstring(number)[0]) << screen << " names text " << id;
        }
        for (int id = 1; id < LANGTEXTID_COUNT; id++) {
            const int number = langstringforid(id);
            if (number >= 0) {
                EXPECT_NE(getlangstring(number)[0], 0) << "text " << id << " (string " << number << ")";
            }
        }
    }
    freelanguagestrings();
    kittree::close();
}

}  // namespace
#endif
