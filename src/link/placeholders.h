// Stand-ins for the multiplayer links, which the run loop, the controllers,
// the match loop and the presentation call before the links exist. Each has
// the real module's name and signature and lives in the file where the real
// module will live; when the links arrive they delete their lines here (the
// list and the declarations) and bring their own header.
//
//   link/links.cpp          initnetlinks, freenetlinks, getnetsession (none
//                           unless a test sets one),
//                           getlinktype, getmenuowner, getlocalmachine,
//                           checkownerthrottle, checknetthrottle (0: send),
//                           sendlinkcontrols, receivelinkcontrols (each
//                           frame sent comes back as a one-machine frame),
//                           getlinkticks (3 a frame taken),
//                           netvaluespending (0), checknetlink
#pragma once
#include <cstdint>

// ---- links -------------------------------------------------------------------

void initnetlinks();
void freenetlinks();
void* getnetsession();
// Test hook: what getnetsession answers from now on (null: no link).
void setnetsessionfortests(void* session);
int getlinktype();
int getmenuowner();
int getlocalmachine();
int checkownerthrottle();
int checknetthrottle();
void sendlinkcontrols();
int receivelinkcontrols();
// The link clock: 3 for every controls frame taken.
uint32_t getlinkticks();
int netvaluespending();
void checknetlink(int where);
