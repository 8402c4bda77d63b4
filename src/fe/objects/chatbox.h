// The chat box (15): the players of a linked game talk on front-end screens
// and in the in-game menus. An input box takes up to three wrapped lines, a
// small and a big history box list the last messages; all share one chat
// state, so the conversation outlives the screens. Without a link session
// nothing is shown or taken.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t CHATBOX_TYPE = 15;
constexpr int CHAT_HISTORYLINES = 10;
constexpr int CHAT_LINEBYTES = 416;      // a history line, and the most a message takes
constexpr int CHAT_INPUTLINES = 3;
constexpr int CHAT_INPUTBYTES = 128;
constexpr uint32_t CHAT_IDLETICKS = 3000, CHAT_SENDPAUSE = 100, CHAT_TOGGLEPAUSE = 50;

struct ChatBoxObject {
    LayoutObject header;
    uint8_t boxtype;    // 0: the standard placement and background
    uint8_t size;       // history boxes: 0 small, 1 big
    uint8_t function;   // 0 input, 1 history
    int32_t textx, texty;
    int16_t shapeslot;  // -1 none
    uint32_t shapeid;   // stored only
};

LayoutObject* createchatbox();
uint8_t parsechatboxkey(LayoutObject* object, const LayStatement* statement);
// The registration's part: the line queues made and the state cleared.
void initchatstate();
// Not expanded, idle, no input, every history line free.
void clearchatbox();

// What the chat holds, for the screens and the tests.
struct ChatView {
    uint8_t expanded, idle, expandhold;
    int32_t linewidth, charsperline;
    int32_t inputcount;
    const char* input[CHAT_INPUTLINES];
    int32_t historycount;
    const char* history[CHAT_HISTORYLINES];   // oldest first
    uint32_t idletime, sendpause;
};
ChatView getchatview();
