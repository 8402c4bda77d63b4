// Stand-ins for the engine's neighbours that are not built yet: the other
// match modules (players, teams, ball, referee, formations, ...) and the
// services of the presentation, audio and team database. Each does the least
// its caller needs and lives in pending_<module>.cpp, named for the module
// that will own it, so that each can be dropped when its module arrives
// (together with its section here).
//
// Every stand-in reports its name and argument to pendingtrace when a test
// has installed one, which is how the engine's call order is checked.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

using PendingTrace = void (*)(const char* name, int32_t arg);
extern PendingTrace pendingtrace;
void notepending(const char* name, int32_t arg);

// --- team database: the per-team match set-up -----------------------------
struct MatchTeamSetup {
    uint32_t skilllevel;        // 0..2
    uint32_t startingplayers;   // at most 11
    uint32_t squadsize;         // starting players..20
    uint32_t computermanager;   // 1: the computer manages the team
    uint32_t autochanges;
    uint8_t flags;
};

// --- presentation: motion clock and ground distance ------------------------
void motresetstates();
void motaddtime(int32_t ticks);              // 16.16 ticks
int32_t calcdistance2d(int32_t dx, int32_t dz);

// --- audio: commentary hooks of the engine ---------------------------------
void cmtinitsim();   // draws one airandom, as the commentary's own set-up does
void cmtresetplay();
void cmtupdate();

// --- players ----------------------------------------------------------------
void airesetplayers();

// --- teams ------------------------------------------------------------------
void aiclearteamblocks();
void aiclearplayers();
void aisetupteam(int team, uint32_t players);
void aisetupperiod(int team, uint32_t side);
void aisetteamlevels(int team);
void aiadvanceteamanims(int team);
void aiupdateopponents();
void aiupdatemates(int team);
void aiupdatesupport(int team);
void aireviewtactics(int team);
void aiupdateteam(int team);
void aiupdateplayers(int team);

// --- statistics -------------------------------------------------------------
void airesetstats();
void aipossessionstats(uint32_t ticks);
void aiterritorystats(uint32_t ticks);

// --- player animation -------------------------------------------------------
void aiinitanimations(const void* animdata, const void* animindex, uint32_t animcount);
void closeanimations();

// --- ball -------------------------------------------------------------------
struct PendingBall {
    PitchVector position;
    int32_t ownerteam;          // -1: no owner
    PitchVector ownerposition;
};
extern PendingBall pendingball;
void aiclearball();
void aisetupball();
void aiballkickoff();
void aiballtocentre();
void aiupdateball();
const PitchVector* aiballposition();
int32_t aiballownerteam();                   // -1 when nobody has the ball
const PitchVector* aiballownerposition();    // null when nobody has the ball

// --- restarts, referee ------------------------------------------------------
void aiclearrestart();
void aiclearreferee();
void aisetupreferee();
void airefereeperiodstart(uint32_t kind);
void airefereekickoff(int32_t arg, uint32_t side);
void airefereeanimate();
void airefereeupdate();

// --- formations, kick tables, goalkeeper tables, control moves --------------
void ailoadformations(const void* formationdata);
void aiscaleformations();
void aiformationperiod();
void aiformationdeferred();
void aisetkicktables();
void measurekeepertables();
void aisetupcontrolmoves();
void aiinitcontrolanims();

// --- controllers, set-piece aim ---------------------------------------------
void aiinitcontrollers();
void aiupdatecomputerflag(int team);
void aicontrollerinput();
void aiupdateaimcursor();

// --- skills and substitutions -----------------------------------------------
void airandomizeform(int team);
void aisethandicaps(uint32_t option);
void aiadapthandicaps();
void aireviewsquad(int team);
void airecoverstamina(int team);
void aicomputersubs();

// --- scene scripts, practice ------------------------------------------------
extern uint32_t pendingsceneflags;   // bit 0: a scene holds the players
void airesetscenes();
void aiupdatescenes();
uint32_t aisceneflags();
extern int32_t pendingpracticekind;
void aiclearpractice();
int32_t aipracticekind();
