// Stand-ins of the in-match message pop-up's set-up (fe/screens/igscreens.h)
// until the in-match screens bring it: the question goes to the front end's
// confirm pop-up, shown as "MESG", whose yes comes back to the asking page
// as the answer code.
#include "fe/engine/screens.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/popups.h"

void igsetcurrentscreen(ScreenRecord* page)
{
    setpopupowner(page);
}

void igsetmessagebox(int32_t answer, int32_t value, int32_t text1, int32_t text2, int32_t text3)
{
    setpopuptexts(answer, 0, text1, text2, text3);
    setpopupvalue(value);
    gotoscreen("MESG");
}
