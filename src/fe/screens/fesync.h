// Linked machines' front ends brought into step: the two front-end random
// seeds, the one-shot synchronisation run when a link game is formed, and
// which machine owns the settings.
//
// The network server reads and sends, every other machine waits for the same
// direct info messages; nothing is sent back. Every path makes the same
// barriers and messages on every machine, so a machine that cannot do its
// part still keeps the others in step. Game thread only.
#pragma once
#include <cstdint>

// The seeds from the tick count (or VAROVM_SEED when set), the game's
// generator seeded from the second.
void initfeseeds();
// Both seeds on by 100, the generator seeded again.
void advancefeseeds();
// The seeds on by 100; the match seed.
uint32_t getmatchseed();
// With a link: the server advances and sends its pair, the others take it.
void syncfeseeds();
// With a link: the server's three team-management words reach the others.
void syncteammanagement();
// The whole synchronisation between two barriers; nothing without a link.
void syncnetfrontend();
// 1 when another machine owns the settings: in the pause menus another
// machine's menus, in the front end a machine that is not the server.
int settingsnotowned();

// The pair as it stands (tests and the screen log).
void getfeseeds(uint32_t* matchseed, uint32_t* generatorseed);
void setfeseedsfortests(uint32_t matchseed, uint32_t generatorseed);

// The team-management words the sync carries: the in-game team slot, the
// team the team-management screens show, and the selection word 0..2.
// Kept by the team-management model.
void getteamsyncwords(int32_t words[3]);
void setteamsyncwords(const int32_t words[3]);
