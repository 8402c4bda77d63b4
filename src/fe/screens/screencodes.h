// What the front-end screens share: object names as codes, finding an
// object by its name, the answer codes of their questions, the common text
// ids and the options bytes they read and write.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"
#include "fe/engine/screens.h"
#include "fe/screens/popups.h"

// A four-character name as a code, usable as a case label.
consteval uint32_t fourcc(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

inline LayoutObject* findobjectnamed(ScreenRecord* screen, const char* name)
{
    return screen ? findfeobject(screen, makefourcc(name)) : nullptr;
}

// Answer codes of the confirm pop-up.
enum : int32_t {
    ANSWER_QUIT = 1001,
    ANSWER_LEAVETOURNAMENT = 1002,
    ANSWER_MAINMENU = 2002,
    ANSWER_LEAVECLASSIC = 2003,
    ANSWER_LEAVEPRACTICE = 2004,
    ANSWER_LEAVESHOOTOUT = 2005,
};

// Texts of the questions.
enum : int {
    TEXT_CONFIRMSECOND = 2094,
    TEXT_LEAVEFRIENDLY = 4335,
    TEXT_LEAVESHOOTOUT = 4336,
    TEXT_REALLYQUIT = 4337,
    TEXT_LEAVEPRACTICE = 4338,
    TEXT_LEAVETOURNAMENT = 4339,
    TEXT_LEAVECLASSIC = 4922,
};

// Bytes of the options record the screens keep their choices in.
enum : int {
    OPTIONS_VENUE = 32,
    OPTIONS_TIMEOFDAY = 33,
    OPTIONS_HALFLENGTH = 34,
    OPTIONS_WEATHER = 43,
    OPTIONS_CURSORCONFIGS = 45,   // eight configurations of six bytes
    OPTIONS_CLASSICSUNLOCKED = 95,
};

// The menu sound of the back and main-menu choices.
constexpr int MENUSOUND_BACK = 80;

// The confirm pop-up asks the screen's question; the yes comes back to the
// screen as `code`.
inline void askscreenquestion(ScreenRecord* screen, int32_t code, int text)
{
    setpopupowner(screen);
    askconfirm(code, 0, text, TEXT_CONFIRMSECOND);
    gotoscreen("feflow37");
}
