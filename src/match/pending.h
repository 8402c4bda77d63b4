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
#include "db/competition.h"   // MatchTeamSetup
#include "db/database.h"      // SquadRecord
#include "match/fixmath.h"

struct PlayerInfo;
struct PlayerStats;
struct PlayerContext;
struct FormationSlot;

using PendingTrace = void (*)(const char* name, int32_t arg);
extern PendingTrace pendingtrace;
void notepending(const char* name, int32_t arg);

// --- team database: the per-team match set-up -----------------------------
// MatchTeamSetup is the competition's record (db/competition.h): the match
// reads level, squadplayers, startingplayers, the squad, players and stats
// pointers, the team (its formation byte), disciplinerow (0..3: the
// suspension thresholds) and the low bits of flags (bits 0, 2, 3: how long a
// league's suspensions last). Its computer-manager word is kept by the
// controllers (controllers.h).

// --- players ----------------------------------------------------------------
// The player contexts are built (playerctx.h). A new play (a period's start,
// a kick-off after a goal) asks for the players' reset; the period's team
// set-up and the kick-off's set-piece set-up already put every player in his
// place, so nothing more is done here.
struct PlayerContext;
void airesetplayers();

// --- mover: built (mover.h) ---------------------------------------------
#include "match/mover.h"

// --- movement decisions: built (movement.h) ----------------------------------
#include "match/movement.h"
// --- outfield actions, off-the-ball positioning, reception, run targets: built ---
#include "match/actions.h"
#include "match/positioning.h"
#include "match/reception.h"
#include "match/runtarget.h"

// What the movement decisions ask of modules not built yet:
// The human controller's stick (aigetcontrolstick) is the controllers'.

// --- pass and shot rating: built (passrating.h) ------------------------------
#include "match/passrating.h"

// --- strikes: built (strike.h) ----------------------------------------------
#include "match/strike.h"

// --- skill moves: built (skillmove.h) ----------------------------------------
#include "match/skillmove.h"

// --- on-ball decisions: the decision record is built (onball.h) -------------
#include "match/onball.h"

// --- ball-control moves and challenges: built (controlmoves.h, challenge.h) ---
#include "match/controlmoves.h"

// --- goalkeeper: built (keeper.h, keepertables.h) ------------------------------
#include "match/keeper.h"
#include "match/keepertables.h"

// --- squad places, run targets -------------------------------------------------
// The team tactics, the team shape, pressing and the team moves are built
// (tactics.h, teamshape.h, pressing.h, teammove.h), and so are the squad
// places (squad.h).
#include "match/tactics.h"
#include "match/squad.h"

// --- set-piece roles: built (setpieceroles.h); the barred taker is the ball's ---

// --- teams ------------------------------------------------------------------
// The team blocks are built (teamblock.h); nothing of theirs is pending.

// --- statistics -------------------------------------------------------------
// Built (matchstats.h); nothing of theirs is pending.

// --- player animation: built (animation.h) --------------------------------
#include "match/animation.h"

// --- ball -------------------------------------------------------------------
// Built (ball.h); the neighbours it calls that are not built yet follow.
// The formations' zone grid is built (formation.h).
#include "match/formation.h"

// --- restarts, referee ------------------------------------------------------
// The referee, the shoot-out and the practice referee are built (referee.h,
// shootout.h, practice.h). Neighbours of the referee: the positioning's count
// of players still walking back (none here). The substitutions are built
// (substitutions.h).
#include "match/shootout.h"
int32_t aiplayerswalkingback(int team);
#include "match/substitutions.h"

// --- controllers: built (controllers.h, gestures.h, reactions.h) -------------
#include "match/controllers.h"

// --- set-piece aiming and roles: built (setpieceaim.h, setpieceroles.h) ----------
#include "match/setpieceaim.h"
#include "match/setpieceroles.h"

// --- skills and substitutions: built (skills.h, substitutions.h) -----------
#include "match/skills.h"

// --- scene scripts, line-up and ceremony states: built (scenes.h, lineup.h) ---
#include "match/lineup.h"
#include "match/scenes.h"

// --- practice: built (practice.h) ---------------------------------------------
#include "match/practice.h"

// --- match loop: the presentation, audio, link and shell services it calls ---
// The in-match stops: built (igstops.h).
#include "match/igstops.h"
// The view options are the live options record's (match/viewoptions.h); the
// frame, its transitions and the camera views are the presentation's
// (present/matchframe.h, playmatch.h).
#include "match/viewoptions.h"
// What the overlays read of the match that the engine does not keep yet
// (pending_frame.cpp): the countdown value (9999 unused), the display-state
// byte (bits 3 and 4 switch the radar off), the match phase value (radar off
// at 3), the restart kind 10's extra flag, and a team's numbered setting
// (0..2, 3 none) with its show flag.
int32_t aigetcountdown();
uint8_t aidisplaystate();
int32_t aimatchphase();
int airestartextraflag();
int32_t aiteamsetting(int team, int* shown);
// Match audio: the game audio's calls and the commentary's are built; the
// loop and the engine reach them through the presentation's tables
// (matchloop.h) and the match services (matchservices.h).
// Links: built (link/linkplay.h).
#include "link/linkplay.h"

// --- what playing a match asks of its neighbours ------------------------------
// In-match screens (pending_inmatch.cpp).
int32_t iggetmenukind();
