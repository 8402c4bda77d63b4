// The two small pop-ups over any screen: the confirm pop-up "feflow37", a
// yes/no question whose answer goes to its owner screen as a message, and
// the message pop-up "feflow10" ("mesg" and "tmflag" in the in-match menus),
// which shows the text the screen manager's showmessage was given with the
// buttons of its kind and answers through the manager's callbacks.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct LayoutObject;

// The text of a text number: positive a front-end text id, negative a
// built-in front-end string, 0 the empty text.
const char* popuptext(int text);

// The confirm pop-up's codes and texts; a code of 0 sends nothing.
void setpopuptexts(int32_t yescode, int32_t nocode, int text1, int text2, int text3);
// A question with only a yes code; the caller then opens "feflow37".
void askconfirm(int32_t yescode, int text1, int text2, int text3);
void setpopupowner(ScreenRecord* screen);
// The value the yes answer carries.
void setpopupvalue(int32_t value);
// The next confirm pop-up shows only its yes button.
void setpopupsinglebutton();

// What the confirm pop-up was last asked: the text numbers beside the
// texts, for the screens' tests to read.
struct ConfirmRequest {
    ScreenRecord* owner;
    int32_t yescode, nocode;
    int texts[3];
    int32_t value;
    int singlebutton;
};
const ConfirmRequest& getconfirmrequest();
// Forgets the question: a stay in the front end starts without one.
void clearconfirmrequest();

void confirmpopupenter(ScreenRecord* popup);
void confirmpopupmessage(ScreenRecord* popup, int32_t code, void* param);

// A message broken into the pop-up's lines (30 characters and the
// terminator): one line on 2, two on 1 and 3, three on 0, 2 and 4.
constexpr int POPUP_LINES = 5, POPUP_LINECHARS = 30;
void wrapmessagelines(const char* text, char lines[POPUP_LINES][POPUP_LINECHARS + 1]);

void messagepopupenter(ScreenRecord* popup);
void messagepopupmessage(ScreenRecord* popup, int32_t code, void* param);
void messagepopuptick(ScreenRecord* popup);
// The pop-up's second entry point: the mascot below it stands.
void messagepopupstopmascot(ScreenRecord* popup);

// A button's help text id, whichever button type it is.
void setbuttonhelptext(LayoutObject* button, int32_t text);
