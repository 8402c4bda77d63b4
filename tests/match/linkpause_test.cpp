// Whether the match takes a pause (selection code 1) a linked machine asks
// for during match play.
#include <gtest/gtest.h>

#include "link/linkcalls.h"
#include "link/fixedcursors.h"
#include "match/matchloop.h"
#include "match/matchstate.h"

namespace {

TEST(LinkPause, RefusedWhileTheRefereeFlagHasCursorsOut)
{
    // Linking the match loop registers its rule with the links.
    (void)defaultmatchloopcalls();
    ASSERT_EQ(ismatchinreplay(), 0);
    const uint32_t flags = matchstate.flags;
    matchstate.flags = 0;
    EXPECT_EQ(linkcalls().pausetaken(2), 1);
    matchstate.flags = 0x40;
    EXPECT_EQ(linkcalls().pausetaken(2), 1);   // no cursor out
    setfixedcursor(0, 2, 0, 1);
    EXPECT_EQ(linkcalls().pausetaken(2), 0);
    EXPECT_EQ(linkcalls().pausetaken(5), 0);
    setfixedcursor(0, 0, 0, 0);
    matchstate.flags = flags;
}

}
