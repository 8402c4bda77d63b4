// The object types' test rig: the widgets' fixture (a screen of the test's
// own recording every message, objects keyed as the loader keys them, the
// link clock stepped by one-machine frames) with the type byte set, the
// timer clock set by hand and the pointer's calls.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "lib/core/timer.h"
#include "widgettest.h"

namespace objtest {

using Keys = std::vector<std::pair<std::string, std::string>>;

inline std::vector<widgettest::Sent>& messages()
{
    return widgettest::sent();
}

struct Rig : widgettest::Widgets {
    uint32_t savedticks = 0;

    void SetUp() override
    {
        Widgets::SetUp();
        setfemodefortests(1);
        savedticks = timerticks.load();
        timerticks = 1000;
        setfeshapepath(".\\fe\\objtest\\");
    }
    void TearDown() override
    {
        timerticks = savedticks;
        setfemodefortests(0);
        Widgets::TearDown();
    }
    LayoutObject* make(ObjectCreate create, ObjectParse parse, uint8_t type, const Keys& keys)
    {
        LayoutObject* o = Widgets::make(create, parse, keys);
        if (o)
            o->type = type;
        return o;
    }
    // The link clock moves 3 a frame.
    static void linkticks(int ticks)
    {
        for (int i = 0; i < ticks; i += 3)
            linkframe();
    }
    static void hover(LayoutObject* o, int gained, int x = 0, int y = 0)
    {
        o->state = uint8_t(gained ? o->state | OBJSTATE_HIGHLIGHTED : o->state & ~OBJSTATE_HIGHLIGHTED);
        callhover(o, int8_t(gained), int16_t(x), int16_t(y));
    }
    static void click(LayoutObject* o, int x = 0, int y = 0)
    {
        callmouse(o, 1, int16_t(x), int16_t(y));
        callmouse(o, 0, int16_t(x), int16_t(y));
    }
    static int count(const char* four) { return widgettest::count(widgettest::code(four)); }
};

}  // namespace objtest
