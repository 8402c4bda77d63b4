// Stand-in of the confirm pop-up (see shell/placeholders.h): it keeps what
// the asking screen set, for the tests to read; until the pop-up screen
// comes with its module, "feflow37" answers yes at its first tick, so that a
// question asked still leads where the yes would.
#include "fe/screens/popups.h"

#include "fe/engine/screens.h"

#include "fe/screens/pending_screens.h"

namespace {
ConfirmRequest request;
}

void setpopupowner(ScreenRecord* screen)
{
    request.owner = screen;
}

void askconfirm(int32_t yescode, int text1, int text2, int text3)
{
    request.yescode = yescode;
    request.nocode = 0;
    request.texts[0] = text1;
    request.texts[1] = text2;
    request.texts[2] = text3;
}

void setpopupvalue(int32_t value)
{
    request.value = value;
}

const ConfirmRequest& getconfirmrequest()
{
    return request;
}

void clearconfirmrequest()
{
    request = ConfirmRequest{};
}

void confirmpopuptick(ScreenRecord*)
{
    const ConfirmRequest asked = request;
    gotoscreen(nullptr);
    if (asked.owner)
        sendfemessage(asked.owner, asked.yescode, &request.value);
}
