// The data set's screens as the front end loads them, every type
// registered: both lists load, each object the code looks up by name is
// there with its type, every picture a screen names can be had, and the
// screens keep the rules of a 640 x 480 front end.
#include <gtest/gtest.h>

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
#include "shell/loader.h"
#include "testarena.h"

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

class FeKitLint : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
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
        shutfiletable();
        os::setinstalldir("");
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

}  // namespace
#endif
