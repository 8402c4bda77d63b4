// The tactics page: the line depth of each tactic set, chosen on a slider
// of five steps and shown as the shift of the lines on the pitch picture.
#include "fe/engine/objectcore.h"
#include "fe/objects/slider.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/engine/feentry.h"

namespace {

constexpr int DEPTH_STEPS = 5;

// Returns a reference into the team record, so an assignment changes the current set's stored
// depth. It is looked up anew at each call, because the team or the set may have changed since.
uint8_t& currentsetdepth()
{
    return getteamrecord()->tactics[getcurrentset()];
}

void tacticsredisplay(ScreenRecord* screen)
{
    showteamtitle(screen);
    if (LayoutObject* slider = findobjectnamed(screen, "s001")) {
        setslidercount(slider, DEPTH_STEPS);
        setslidervalue(slider, currentsetdepth());
    }
    setlinedepth(currentsetdepth());
    drawformation(screen);
    backupsheets();
}

// Flags of 0 leave the frame's set buttons working; they redraw the page through tacticsredisplay.
const TeamPage tacticsframe = {tacticsredisplay, 0};

}  // namespace

void tacticsenter(ScreenRecord* screen)
{
    clearpicks();
    setlinedepth(currentsetdepth());
    tacticsredisplay(screen);
    backupsheets();
    showteambackground(screen);
    if (getfemode() != FEMODE_PAGESMATCH) {
        saveteamlistshadows();
        hideifcompetitionlocked(screen, "tmf2");
    }
    clearteamedits();
}

void tacticsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    LayoutObject* object = static_cast<LayoutObject*>(param);
    if (code == FEMSG_BUTTONCLICK && object && object->name == fourcc("s001")) {
        const int32_t depth = getslidervalue(object);
        // Clamped to 0 to 4 before the narrowing, so 7 is stored as 4, and -1 as 0 instead of
        // wrapping to 255.
        currentsetdepth() = uint8_t(depth < 0 ? 0 : depth >= DEPTH_STEPS ? DEPTH_STEPS - 1 : depth);
        setlinedepth(currentsetdepth());
        drawformation(screen);
        // Marked so that the frame finds the change and commits it before another team is
        // selected.
        marksheetchanged();
        return;
    }
    teampagemessage(screen, code, param, tacticsframe);
}
