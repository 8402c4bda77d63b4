// Stand-ins for what the link layer calls of modules not built yet: the
// modem configuration, the network lobby, the network status checks, the
// lobby screen's player name, the session room and the side cursors. Each has
// the real name and signature; the module that arrives deletes its lines here
// and in pending_links.cpp. The lobby screen and the side cursors are the
// front end's: when it brings them, the links reach them through their call
// table (link/linkcalls.h) as they reach the front end's message check and
// session room today.
//
//   modem configuration   makeserialsettings (COM port of setlinkcomport,
//                         default 0; 57600 baud, 8 data bits, no parity, one
//                         stop bit), makemodemsettings (the same line, no
//                         set-up string, no number: the modem waits for a
//                         call), initinstalledmodems, initmodemconfig,
//                         freemodemconfig, freeinstalledmodems (nothing)
//   network lobby         initnetlobby, freenetlobby, stopnetservice,
//                         setnetplayerschanged, fillplayernames (nothing);
//                         startnetservice (0: the network type fails to open);
//                         getnetnamerecord (the local player's name)
//   lobby screen          getnetplayername (setnetplayername's, default "Player")
//   status checks         clearnetdisconnected, shownetstatus, checknetlink
//                         (nothing)
//   side cursors          findsidecursor (the cursors of setpendingcursor,
//                         none by default), countactivecursors,
//                         countsidecursors, getownerside, releaseownercursors
#pragma once
#include <cstdint>

struct NetConnection;

void makeserialsettings(NetConnection* settings);
void makemodemsettings(NetConnection* settings);
void setlinkcomport(int port);
void initinstalledmodems();
void initmodemconfig();
void freemodemconfig();
void freeinstalledmodems();

void initnetlobby();
void freenetlobby();
int startnetservice();
void stopnetservice();
void setnetplayerschanged();
void fillplayernames(uint8_t (*table)[70]);
void getnetnamerecord(uint8_t* record);

const char* getnetplayername();
void setnetplayername(const char* name);

void clearnetdisconnected();
void shownetstatus(int kind, int text);
void checknetlink(int where);

// A side cursor: its owner machine, slot and side (1 left, 2 right).
struct SideCursorRef {
    int32_t machine;
    int32_t slot;
    int32_t side;
};
// The active cursor of controller index, or null.
const SideCursorRef* findsidecursor(int32_t index);
// Stand-in only: makes cursor `index` active (side 0 frees it).
void setpendingcursor(int32_t index, int32_t machine, int32_t slot, int32_t side);
int countactivecursors();
int countsidecursors(int mask);
int getownerside(int machine);
void releaseownercursors(int machine);
