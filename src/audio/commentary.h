// The commentary engine: during a match it decides what the commentator says
// and when, how the crowd's level, chants and cheers move, and which match
// effects play. It never plays a sound, reads a file or reserves memory
// itself: the game hands it three hook tables at each match start (base,
// speech, event) and takes them back at its end. It reads the match state
// directly and never writes it; its randomness is its own generator (the
// variant order) and the game's 32-bit one (the library's), never the
// simulation's, except the one draw of cmtinitsim that seeds it, so the
// match plays the same with or without it.
//
// Times are the match clock (matchstate.matchticks): 60 units a second.
//
// The simulation reaches the engine through its service seam
// (match/matchservices.h). Where the simulation's callers knew an entry
// under another name or with other arguments, the engine's name and
// arguments hold and the callers adapted:
//
//   caller's name                     engine entry
//   cmtnotestrike (player, kind)      cmtsaykickstrike (player, strike kind)
//   cmtnoteholder (player)            cmtnotetouch (player)
//   cmthistoryis (n, player, action)  cmttouchwas (n, player, action)
//   cmtperiodstart ()                 cmtperiodend ()
//   cmtposthit (vz, 26)               cmtsaypost ()
//   cmtbarhit (vz, 26)                cmtsaybar ()
//   cmtoutofplay ()                   cmtwatchshot ()
//   cmtloosegathered (player)         cmtnotereceive (player)
//   cmtchallengeend (F, won, r, fell) cmtsaytackle (tackler, victim, contact, won)
//   cmtsetsecondcaution (flag)        cmtsetbooked (flag)
//   cmtsaystoppage (keeper) at goals  cmtsaygoal (keeper, scorer)
//   cmtcrowdreaction (r)              cmtcrowdreact (r)
//   cmtcrowdreact (r, arg, player)    cmtcrowdreact (r)
//   cmtplaysfx (sound, argument)      cmtplaysfx (effect)
//   cmtplaysfxboost (s, arg, player)  cmtplaysfxboost (effect)
//   cmtcrowdreactkeeper ()            cmtcrowdreactkeeper (keeper)
//   cmtcontactsounds (position)       cmtcontactsounds (player)
//   cmtcontactthud (position)         cmtcontactthud (player)
//   cmtplaycontactsfx (position)      cmtplaycontactsfx (player)
//   cmtcrowdgoal (team)               cmtcrowdgoal ()
//   cmtsayaddedtime (seconds)         cmtsayaddedtime ()
//   cmtsayoffside (player)            does nothing
//   cmtnothing ()                     does nothing
//
// Entries kept under their callers' names: cmtkicksound, cmtbouncesound,
// cmtkeepercatch, cmtkeepersmother, cmtqueuesfx (the delayed effect),
// cmtsaytaker, cmtsaypenaltytaker, cmtnotewall, cmtcrowdkickoff,
// cmtcrowdcheer, cmtclearhistory, cmtsetplayflag, cmtnoteteamevent,
// cmtschedulefollowup, cmtnoteaction, cmtsaykick, cmtinitsim, cmtresetplay,
// cmtupdate.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlayerContext;
struct PitchVector;
struct MatchServices;

// The match's services bound to the commentary engine (matchservices.cpp).
extern const MatchServices gamematchservices;
// Makes them the match's default, gives the scenes the call that stops the
// match loops and the headless runner its commentary recording; the
// commentary runs it at start-up, so linking it wires the match to it.
int audwirematch();

// ---- hook tables -------------------------------------------------------------

// Base hooks. The load hook reads a whole data file into a buffer of exactly
// `size` bytes: 1 read, 0 no such file, -1 there but refused (another size,
// unreadable). It must not write the buffer unless it answers 1.
// Where the match effects are heard from: the presentation registers its
// first camera's viewpoint when a match starts; until then the listener
// stands on the centre spot looking up the pitch.
using CmtViewpointHook = void (*)(int32_t* x, int32_t* y, int32_t* z, int32_t* heading, int32_t* pitch,
                                  int32_t* zoom);
void cmtsetviewpointhook(CmtViewpointHook viewpoint);
using CmtFreeHook = void* (*)(void* block);
using CmtReserveHook = int (*)(const char* name, void** owner, uint32_t size);
using CmtLoadHook = int (*)(const char* name, void* buffer, uint32_t size);
using CmtVersionHook = const char* (*)();

// Speech hooks.
using CmtSayNameHook = int (*)(int32_t nameid, int32_t kind);
using CmtUnusedHook = int (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using CmtVariantsHook = int (*)(int32_t row);
using CmtSayEventHook = int (*)(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency);
using CmtAddPhraseHook = int (*)(int32_t row, int32_t variant, int32_t urgency);
using CmtPlaySentenceHook = int (*)();

// Event hooks.
using CmtSfxHook = void (*)(int32_t effect, int32_t volume);
using CmtPanSfxHook = void (*)(int32_t bank, int32_t effect, int32_t pan, int32_t volume);
using CmtReactionHook = void (*)(int32_t reaction, int32_t volume);
using CmtVolumeHook = void (*)(int32_t volume);
using CmtChantHook = void (*)(int32_t kind, int32_t partA, int32_t partB, int32_t offset, int32_t volume);
using CmtAnthemHook = void (*)(int32_t side, int32_t volume);
using CmtPlainHook = void (*)();

// Each first puts every slot back to its default; a null argument keeps it.
// Which hooks of a table the game has installed (the others are the
// engine's defaults): bit s for slot s.
enum : int { CMTHOOKS_BASE = 0, CMTHOOKS_SPEECH = 1, CMTHOOKS_EVENT = 2 };
uint32_t cmtinstalledhooks(int table);
void cmtsetbasehooks(CmtFreeHook freeblock, CmtReserveHook reserve, CmtLoadHook load, CmtVersionHook version);
void cmtsetspeechhooks(CmtSayNameHook saynamenow, CmtUnusedHook unused, CmtVariantsHook variants,
                       CmtSayEventHook sayevent, CmtAddPhraseHook addphrase, CmtPlaySentenceHook playsentence);
// Slots in order: effect, panned effect, crowd reaction, crowd ambience,
// crowd level, start chant, fade chants, anthem, fade anthem, cheer pattern,
// boosted effect.
void cmtseteventhooks(CmtSfxHook playsfx, CmtPanSfxHook playpansfx, CmtReactionHook reaction,
                      CmtVolumeHook ambience, CmtVolumeHook level, CmtChantHook startchant,
                      CmtVolumeHook fadechants, CmtAnthemHook anthem, CmtPlainHook fadeanthem, CmtVolumeHook cheer,
                      CmtSfxHook playsfxboost);

const char* cmtgetversion();

// ---- tuning files --------------------------------------------------------------

constexpr uint32_t CMT_PHRASEFILESIZE = 5986;
constexpr uint32_t CMT_SOUNDFILESIZE = 550;
constexpr int32_t CMT_ROWS = 1290;            // rows 0..1289 are used
constexpr int32_t CMT_ROWRECORDS = 1295;      // attribute records in the file

// "audspc.%s%c" and "audsfx.%c" for platform entry 0 and a speech language
// (0..5, "efgisj"); false for a language outside it.
bool cmtphrasefilename(int32_t language, char* out, size_t size);
void cmtsoundfilename(char* out, size_t size);

// Writers: the built-in tables as file images (the checksum filled in);
// the phrase table for the given speech language.
void cmtwritephrasetable(uint8_t out[CMT_PHRASEFILESIZE], int32_t language);
void cmtwritesoundtable(uint8_t out[CMT_SOUNDFILESIZE]);
// Fills in the stored checksum of an image (after a caller changed it).
void cmtsealphrasetable(uint8_t image[CMT_PHRASEFILESIZE]);
void cmtsealsoundtable(uint8_t image[CMT_SOUNDFILESIZE]);
// The checks a loaded file must pass: 1 good, 0 refused.
int cmtcheckphrasetable(const uint8_t* image, size_t size, int32_t language);
int cmtchecksoundtable(const uint8_t* image, size_t size);
// The phrase table and sound table in use (built-in or loaded).
const uint8_t* cmtphrasetable();
const uint8_t* cmtsoundtable();
// The speech language the phrase table must match; read from the speech
// information file at start-up (0 when none).
void cmtsetspeechlanguage(int32_t language);

// ---- match lifecycle -------------------------------------------------------------

// Puts the engine back as the program started it: built-in tables, no
// seed index drawn yet. For the headless runner and the tests.
void cmtresetengine();
int cmtopenmatch();
void cmtclosematch();
void cmtresetmatch();
void cmtinitsim();
void cmtresetplay();
void cmtperiodend();
void cmtupdate();

// Timers: a callback returning 0 runs again one delay later, else ends.
using CmtTimerCallback = int (*)();
void cmtaddtimer(CmtTimerCallback callback, int32_t delay);

// The engine's own generator.
uint32_t cmtrandom();
void cmtseedrandom(uint32_t seed);

// ---- phrase rows, gate, candidates -----------------------------------------------

void cmtsayrow(int32_t row, PlayerContext* player);
void cmtaddcandidate(int32_t row, int32_t followup, PlayerContext* player);
void cmtclearcandidates();
void cmtsaybestcandidate();
int cmtaddtosentence(int32_t row);
void cmtreleaseheld();
// 0 may be said, 1 no variants, 3 blocked.
int cmtcansay(int32_t row);
int32_t cmtnextvariant(int32_t row);
void cmtsaynamemaybe(PlayerContext* player);
void cmtsaynameforced(PlayerContext* player);
void cmtnoteaction(PlayerContext* player, int32_t action);
void cmtnotetouch(PlayerContext* player);
int cmttouchwas(int32_t n, const PlayerContext* player, int32_t action);
void cmtclearhistory();
// The classic-match row of a row, CMT_ROWS when it has none.
int32_t cmtclassicrow(int32_t row);
constexpr int32_t CMT_NOFOLLOWUP = 0x8000;

// ---- match observation and match-phase remarks --------------------------------------

void cmtsayintro();
void cmtsaystage();
void cmtsaykickoff();
void cmtsayaddedtime();
void cmtsayreplay();
void cmtnoteteamevent(PlayerContext* player);
PlayerContext* cmtpickbestplayer();
// The pitch zone 0..7 of the ball, the period phase 0..4.
int32_t cmtpitchzone();
int32_t cmtperiodphase();
int cmtscoreremarkpending();

// ---- crowd and match sounds ---------------------------------------------------------

void cmtcrowdreact(int32_t reaction);
void cmtplaysfx(int32_t effect);
void cmtplaysfxboost(int32_t effect);
void cmtplaysfxat(const PitchVector* position, int32_t effect);
void cmtqueuesfx(int32_t effect);
int cmtchantgate();
void cmtcrowdgoal();
void cmtcrowdkickoff();
void cmtcrowdcheer();
void cmtbouncesound();
void cmtkicksound(PlayerContext* player);
void cmtcontactsounds(PlayerContext* player);
void cmtcontactthud(PlayerContext* player);
void cmtplaycontactsfx(PlayerContext* player);
void cmtcrowdreactkeeper(PlayerContext* keeper);
// The crowd level (whole part) and state 0..3, for tests and the overlays.
int32_t cmtcrowdlevel();
int32_t cmtcrowdstate();

// ---- kicks, passes, shots, keepers, tackles, stoppages, goals ----------------------

void cmtsaykickstrike(PlayerContext* player, int32_t strikekind);
void cmtnotereceive(PlayerContext* receiver);
void cmtwatchshot();
void cmtsaypost();
void cmtsaybar();
void cmtsaykick(PlayerContext* player);
void cmtsetplayflag();
void cmtsaygoal(PlayerContext* keeper, PlayerContext* scorer);
void cmtsaytaker(PlayerContext* player);
void cmtnotewall(PlayerContext* player);
void cmtschedulefollowup(PlayerContext* offender);
void cmtsetbooked(int32_t flag);
void cmtsayoffside(PlayerContext* player);
void cmtkeeperaction(PlayerContext* keeper, int32_t kind);
void cmtkeepercatch(PlayerContext* keeper);
void cmtkeepersmother(PlayerContext* keeper);
// The tackle notes: its start (the tackled player), its contact, the play
// code the fall and challenge steps store (255 none); the tackle words.
void cmtchallengestart(PlayerContext* player);
void cmtchallengemark();
void cmtsetplaycode(int32_t code);
void cmtsaytackle(PlayerContext* tackler, PlayerContext* victim, int32_t contact, int32_t won);
void cmtcrowdfoulreact();
void cmtcrowdkick(PlayerContext* taker);
void cmtsaypenaltytaker(PlayerContext* taker);
void cmtsaysetpiece(PlayerContext* taker);
