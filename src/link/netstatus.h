// What the player is told about the link, and the clean-up when it fails:
// the network message pop-ups (an operation such as connecting runs a few
// frames after its pop-up appeared, then a success or failure message), the
// waiting picture while the machines synchronise, the per-frame link check of
// the front end and the match, the end of a lost link (a client gets its own
// options, saved-game headers and user files back), the comparison of the AI
// version between machines, and what leaving a link game means here.
//
// Game thread only.
#pragma once
#include <cstdint>

using NetOperation = void (*)();

constexpr int NETSTATUS_PENDINGFRAMES = 20;
constexpr int NETSTATUS_SHOWNFRAMES = 50;
constexpr uint32_t NETVERSION_NOTICETICKS = 1000;
constexpr int NETVERSION_BYTES = 32;

void runnetoperation(NetOperation operation, int text);
// `screen`: opened when a kind-3 pop-up closes itself, or null.
void shownetstatus(int kind, int text, const char* screen);
void updatenetstatus(void* popup);
void netstatuscallback(void* popup);
void loadnetstatuspic();
int isnetwaiting();
void drawnetwaitmessage();
void clearnetdisconnected();
int isnetdisconnected();
void handlenetdisconnect();
int leavenetgame();
void comparenetdata(const void* local, void* receive, uint32_t length);
void checknetversion();
// 1 when a link problem was handled this frame.
int checknetlink(int popup);
// The version comparison's result: 0 equal, -1 or 1 different.
int getnetversionmismatch();
// Forgets the pop-up state, the picture and the version result (tests).
void resetnetstatus();
