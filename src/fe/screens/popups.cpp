/*
 * Runs two pop-ups that share helpers for labels, captions and buttons. For the confirm pop-up,
 * the setters fill one static record before it opens, the enter handler shows that record, and a
 * click on yes or no closes the pop-up and sends the chosen code to the owner screen. The message
 * pop-up takes its kind and text from the screen manager instead, spreads the text over five
 * labels, and turns a click or Escape into an answer number. That number is stored before the
 * manager is told to act on it.
 */
#include "fe/screens/popups.h"

#include <cstring>
#include <initializer_list>

#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/label.h"
#include "fe/objects/polybutton.h"
#include "fe/objects/toggle.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "link/linkplay.h"
#include "link/netlink.h"

namespace {

constexpr int FEMODE_INGAME = 2;
constexpr int32_t KEY_ESCAPE = 1;
constexpr int32_t CODE_IGBUTTON = 0x69676243;   // 'igbC': a button of the in-match menus
constexpr int HELP_OK = 60, HELP_YESNO = 12;

// The request keeps the text numbers, and texts keeps the strings they were resolved to when the
// question was set. The pointers are null until then, which confirmpopupenter shows as empty
// labels.
struct Confirm {
    ConfirmRequest asked;
    const char* texts[3];
} confirm;

void putlabel(ScreenRecord* screen, const char* name, const char* text)
{
    // A name the layout lacks, or an object that is neither label nor text button, is passed over,
    // so one routine serves layouts that differ.
    if (LayoutObject* o = findobjectnamed(screen, name)) {
        if (o->type == LABEL_TYPE)
            setlabeltext(o, text);
        else if (o->type == TEXTBUTTON_TYPE)
            settextbuttontext(o, text);
    }
}

// A caption: a label's text id or a text button's.
void putcaption(LayoutObject* o, int32_t text)
{
    if (!o)
        return;
    if (o->type == LABEL_TYPE)
        setlabeltextid(o, text);
    else if (o->type == TEXTBUTTON_TYPE)
        settextbuttontextid(o, text);
}

void setshown(LayoutObject* o, bool shown)
{
    // Null is accepted so that messagebutton can hand over the result of a name search unchecked.
    if (!o)
        return;
    if (shown)
        showobject(o);
    else
        hideobject(o);
}

// One of the message pop-up's buttons with its caption box and frame:
// shown with its caption text, or hidden, all three alike.
void messagebutton(ScreenRecord* popup, int which, bool shown, int32_t text)
{
    // The three tables run in parallel: index 0 is the cancel button, 1 and 2 the two ok buttons,
    // each with the caption and frame of the same index.
    static const char* const buttons[3] = {"canc", "ok_1", "ok_2"};
    static const char* const captions[3] = {"tbx0", "tbx1", "tbx2"};
    static const char* const frames[3] = {"bbx0", "bbx1", "bbx2"};
    LayoutObject* button = findobjectnamed(popup, buttons[which]);
    LayoutObject* caption = findobjectnamed(popup, captions[which]);
    setshown(button, shown);
    setshown(caption, shown);
    setshown(findobjectnamed(popup, frames[which]), shown);
    // A hidden button keeps its old help text and caption, since both are set again whenever it is
    // shown.
    if (!shown)
        return;
    setbuttonhelptext(button, text);
    putcaption(caption, text);
}

// Where the line ends and where the rest starts: after the last blank at or
// before position 30; with no blank there, hard at 30.
int breakpoint(const char* text, int* rest)
{
    // The text must have more than 30 characters, which wrapmessagelines checks first, so text[30]
    // lies inside it. A last blank at 25 gives a line of 25 characters and a rest from 26; a blank
    // at 30 still allows a full line. Position 0 is not tried, as it would give an empty line.
    for (int i = POPUP_LINECHARS; i > 0; i--)
        if (text[i] == ' ') {
            *rest = i + 1;
            return i;
        }
    *rest = POPUP_LINECHARS;
    return POPUP_LINECHARS;
}

void putline(char* line, const char* text, size_t length)
{
    // The line holds 30 characters and the terminator, so anything longer is cut here. This
    // matters for the third line of a message, whose length the caller does not check.
    if (length > POPUP_LINECHARS)
        length = POPUP_LINECHARS;
    std::memcpy(line, text, length);
    line[length] = 0;
}

void answerconfirm(int32_t code, int32_t value)
{
    gotoscreen(nullptr);
    setviewerpopup(0);
    // A code of 0 only closes the pop-up. Otherwise the owner gets the address of this function's
    // own parameter, so the value must be read before the call returns.
    if (code != 0) {
        sendfemessage(confirm.asked.owner, code, &value);
        confirm.asked.value = 0;
    }
    if (getfemode() != FEMODE_INGAME)
        setmenuownertoserver();
}

}  // namespace

const char* popuptext(int text)
{
    return getfetextbyid(text);
}

// Sets the codes and texts only. Owner, value and the single-button flag stay as they are, so
// their setters may be called before or after this one.
void setpopuptexts(int32_t yescode, int32_t nocode, int text1, int text2, int text3)
{
    confirm.asked.yescode = yescode;
    confirm.asked.nocode = nocode;
    const int texts[3] = {text1, text2, text3};
    for (int i = 0; i < 3; i++) {
        confirm.asked.texts[i] = texts[i];
        confirm.texts[i] = popuptext(texts[i]);
    }
}

void askconfirm(int32_t yescode, int text1, int text2, int text3)
{
    // With a no code of 0, answering no closes the pop-up and the owner hears nothing.
    setpopuptexts(yescode, 0, text1, text2, text3);
}

void setpopupowner(ScreenRecord* screen)
{
    confirm.asked.owner = screen;
}

void setpopupvalue(int32_t value)
{
    confirm.asked.value = value;
}

void setpopupsinglebutton()
{
    confirm.asked.singlebutton = 1;
}

const ConfirmRequest& getconfirmrequest()
{
    return confirm.asked;
}

// Resets the text pointers and the owner to null along with the codes, the value and the
// single-button flag.
void clearconfirmrequest()
{
    confirm = Confirm{};
}

void setbuttonhelptext(LayoutObject* button, int32_t text)
{
    if (!button)
        return;
    // The last three types keep the id in 16 bits, so an id above 32767 would not survive there.
    // Other object types are left alone.
    switch (button->type) {
    case TEXTBUTTON_TYPE:
        reinterpret_cast<TextButtonObject*>(button)->helptext = text;
        break;
    case SHAPEBUTTON_TYPE:
        reinterpret_cast<ShapeButtonObject*>(button)->helptext = int16_t(text);
        break;
    case POLYBUTTON_TYPE:
        reinterpret_cast<PolyButtonObject*>(button)->helptext = int16_t(text);
        break;
    case TOGGLE_TYPE:
        reinterpret_cast<ToggleObject*>(button)->helptext = int16_t(text);
        break;
    default:
        break;
    }
}

// ---- the confirm pop-up ---------------------------------------------------------------------

void confirmpopupenter(ScreenRecord* popup)
{
    setviewerpopup(1);
    static const char* const lines[3] = {"txt0", "txt1", "txt2"};
    for (int i = 0; i < 3; i++)
        putlabel(popup, lines[i], confirm.texts[i] ? confirm.texts[i] : "");
    // In the match the buttons stay as the layout has them, and the single-button flag is neither
    // read nor cleared.
    if (getfemode() != FEMODE_INGAME) {
        LayoutObject* no = findobjectnamed(popup, "no  ");
        if (confirm.asked.singlebutton) {
            if (no)
                hideobject(no);
            setbuttonhelptext(findobjectnamed(popup, "yes "), HELP_OK);
            // The flag counts for one showing only; the next question has both buttons again
            // unless it asks otherwise.
            confirm.asked.singlebutton = 0;
        } else {
            // The layout shows both; a single-button question before hid "no  ".
            if (no)
                showobject(no);
            setbuttonhelptext(findobjectnamed(popup, "yes "), HELP_YESNO);
        }
    }
    feinvalidate(0, 0, 640, 480);
}

void confirmpopupmessage(ScreenRecord*, int32_t code, void* param)
{
    if (code != FEMSG_BUTTONCLICK || !param)
        return;
    // Names are four characters packed into a number, so the padding blanks in "yes " and "no  "
    // are part of the match. A no answer carries 0, not the stored value.
    const uint32_t name = static_cast<LayoutObject*>(param)->name;
    if (name == fourcc("yes "))
        answerconfirm(confirm.asked.yescode, confirm.asked.value);
    else if (name == fourcc("no  "))
        answerconfirm(confirm.asked.nocode, 0);
}

// ---- the message pop-up ---------------------------------------------------------------------

void wrapmessagelines(const char* text, char lines[POPUP_LINES][POPUP_LINECHARS + 1])
{
    // Lines that the text does not reach must be empty strings, because messagepopupenter copies
    // all five to the labels.
    for (int i = 0; i < POPUP_LINES; i++)
        lines[i][0] = 0;
    if (!text)
        return;
    const size_t length = std::strlen(text);
    if (length <= POPUP_LINECHARS) {
        putline(lines[2], text, length);
        return;
    }
    int restat = 0;
    const int first = breakpoint(text, &restat);
    const char* rest = text + restat;
    const size_t restlength = std::strlen(rest);
    if (restlength <= POPUP_LINECHARS) {
        putline(lines[1], text, size_t(first));
        putline(lines[3], rest, restlength);
        return;
    }
    int thirdat = 0;
    const int second = breakpoint(rest, &thirdat);
    putline(lines[0], text, size_t(first));
    putline(lines[2], rest, size_t(second));
    // There is no third break: what is left beyond 30 characters is dropped by putline.
    putline(lines[4], rest + thirdat, std::strlen(rest + thirdat));
}

void messagepopupenter(ScreenRecord* popup)
{
    setviewerpopup(1);
    const int kind = getmessagekind();
    switch (kind) {
    case 1:
    // The two kinds differ only in which ok button stands beside cancel; messagepopupmessage gives
    // both buttons the same answer.
    case 2:
        messagebutton(popup, 0, true, 36);
        messagebutton(popup, 1, kind == 1, 60);
        messagebutton(popup, 2, kind == 2, 60);
        break;
    case 4:
        messagebutton(popup, 0, true, 13);
        messagebutton(popup, 1, true, 12);
        messagebutton(popup, 2, false, 0);
        break;
    case 5:
        messagebutton(popup, 0, true, 36);
        messagebutton(popup, 1, true, 35);
        messagebutton(popup, 2, false, 0);
        break;
    // Kind 6 leaves the buttons alone, and the text labels below are skipped for it too.
    case 6:
        break;
    default:
        for (int which = 0; which < 3; which++)
            messagebutton(popup, which, false, 0);
        break;
    }
    if (kind != 6) {
        char lines[POPUP_LINES][POPUP_LINECHARS + 1];
        wrapmessagelines(getmessagetext(), lines);
        static const char* const names[POPUP_LINES] = {"txt0", "txt1", "txt2", "txt3", "txt4"};
        for (int i = 0; i < POPUP_LINES; i++)
            putlabel(popup, names[i], lines[i]);
    }
    if (getfemode() == FEMODE_INGAME && std::strcmp(popup->name, "tmflag") != 0) {
        // The notice over the menus of a machine that does not own them.
        const bool notice = getmessageshown() && getmenuowner() != getlocalmachine();
        for (const char* name : {"blak", "text"})
            if (LayoutObject* o = findobjectnamed(popup, name)) {
                // The option is set whether the notice is shown or hidden, and setting it again on
                // a later entry changes nothing.
                o->options |= OBJOPT_NOCLICKS;
                setshown(o, notice);
            }
    }
}

void messagepopupmessage(ScreenRecord*, int32_t code, void* param)
{
    int32_t answer = 0;
    // For this code the parameter points to a key number, not to an object. Escape counts as
    // cancel, except for kind 6, where it gives the separate answer 3.
    if (code == FEMSG_SELECT && param && *static_cast<const int32_t*>(param) == KEY_ESCAPE) {
        answer = getmessagekind() == 6 ? 3 : 0;
    } else if ((code == FEMSG_BUTTONCLICK || code == CODE_IGBUTTON) && param) {
        const uint32_t name = static_cast<LayoutObject*>(param)->name;
        if (name == fourcc("canc"))
            answer = 0;
        else if (name == fourcc("ok_1") || name == fourcc("ok_2"))
            answer = 1;
        else
            return;
    } else {
        return;
    }
    // The answer is stored first and acted on last, once the message flag is cleared and the
    // pop-up has been told to close.
    setmessageanswer(answer);
    clearmessageflag();
    setviewerpopup(0);
    // In the match the pop-up may be the only screen, so it goes back only when there is another
    // stacked or previous screen to return to.
    if (getfemode() != FEMODE_INGAME || countstackedscreens() > 1 || hasprevscreen())
        gotoscreen(nullptr);
    runmessageanswer();
}

void messagepopuptick(ScreenRecord*)
{
    runmessagetick();
}

void messagepopupstopmascot(ScreenRecord*)
{
    stopmascot();
}
