// Stand-in of the player editor's 3D figure, which the match presentation
// draws (see shell/placeholders.h): it keeps what it was told for the tests
// to read and draws nothing.
#include "fe/screens/pending_screens.h"
#include "fe/screens/playereditor.h"

namespace {
PlayerViewCalls viewcalls;
}

void openfeplayerview(const PlayerPreview* preview, int32_t)
{
    viewcalls.open = 1;
    if (preview)
        viewcalls.shown = *preview;
}

void setfeplayerkit(const PlayerPreview* preview)
{
    viewcalls.kits++;
    if (preview)
        viewcalls.shown = *preview;
}

void closefeplayerview()
{
    viewcalls.open = 0;
}

PlayerViewCalls& playerviewfortests()
{
    return viewcalls;
}
