// The widgets' test fixture: a hand-made screen whose message handler
// records what its objects send, objects made and keyed as the loader makes
// them, the link clock stepped by one-machine frames, and the dirty list.
#pragma once
#include <string>
#include <vector>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/feentry.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fetest.h"
#include "link/linkcontrols.h"
#include "link/linkplay.h"
#include "link/netlink.h"

namespace widgettest {

struct Sent {
    int32_t code;
    void* param;
};

inline std::vector<Sent>& sent()
{
    static std::vector<Sent> s;
    return s;
}

inline void recordmessage(ScreenRecord*, int32_t code, void* param)
{
    sent().push_back({code, param});
}

inline int32_t code(const char* four)
{
    return int32_t(makefourcc(four));
}

// How often that code was sent since the last clear.
inline int count(int32_t c)
{
    int n = 0;
    for (const Sent& s : sent())
        n += s.code == c;
    return n;
}

struct Widgets : fetest::Tree {
    ScreenRecord screen{};
    LayoutObject* last = nullptr;

    void SetUp() override
    {
        Tree::SetUp();
        ASSERT_EQ(initnetlinks(), 1);
        startlinkplay();
        createobjectpool(256 * 1024);
        std::snprintf(screen.name, sizeof screen.name, "test");
        screen.message = recordmessage;
        sent().clear();
    }
    void TearDown() override
    {
        sent().clear();
        freenetlinks();
        Tree::TearDown();
    }
    // An object as the loader makes it: the default rectangle, its keys
    // through the type's parser, then the common ones; appended to the screen.
    LayoutObject* make(ObjectCreate create, ObjectParse parse,
                       const std::vector<std::pair<std::string, std::string>>& keys)
    {
        LayoutObject* o = create();
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        o->x = o->y = -1000;
        o->width = o->height = 1000;
        o->screen = &screen;
        for (const auto& [k, v] : keys) {
            LayStatement st{};
            std::snprintf(st.key, sizeof st.key, "%s", k.c_str());
            std::snprintf(st.value, sizeof st.value, "%s", v.c_str());
            if (!(parse && parse(o, &st))) {
                EXPECT_EQ(parsecommonkey(o, &st), 1) << k;
            }
        }
        if (last)
            last->next = o;
        else
            screen.first = o;
        last = o;
        return o;
    }
    // Shows every object as entering the screen does.
    void enter()
    {
        for (LayoutObject* o = screen.first; o; o = o->next) {
            callshow(o);
            o->state = uint8_t((o->state | OBJSTATE_REDRAW) & ~(OBJSTATE_HIGHLIGHTED | OBJSTATE_HIDDEN));
        }
    }
    // One empty frame through the links: the link clock moves 3.
    static void linkframe()
    {
        LinkControls r{};
        ASSERT_NE(sendnetcontrols(r.bytes), nullptr);
        ASSERT_EQ(receivelinkcontrols(), 1);
    }
    static std::vector<DirtyRect> dirty()
    {
        const DirtyRect* d = nullptr;
        const int n = getdirtyrects(&d);
        return std::vector<DirtyRect>(d, d + n);
    }
};

}  // namespace widgettest
