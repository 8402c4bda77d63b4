// Stand-ins for the commentary engine, which the game audio hands its hooks
// to and asks when chants may load, until the engine joins the program. They
// live in pending_commentary.cpp; when the engine arrives it deletes that
// file and this header, brings its own, and the audio includes that instead.
//
// The installers only keep what they are given, so tests can see which hooks
// the audio installed; a null argument is the engine's default.
#pragma once
#include <cstdint>

// Base hooks: free a block (returns what the owner's pointer becomes),
// reserve a named block, load a "common" file, the speech data's version.
using CmtFreeHook = void* (*)(void* block);
using CmtReserveHook = int (*)(const char* name, void** owner, int32_t size);
using CmtLoadHook = int (*)(const char* name, void* buffer, int32_t size);
using CmtVersionHook = const char* (*)();
void cmtsetbasehooks(CmtFreeHook freeblock, CmtReserveHook reserve, CmtLoadHook load, CmtVersionHook version);

// Speech hooks, slots 0..5.
using CmtSayNameHook = int (*)(int32_t nameid, int32_t kind);
using CmtUnusedSpeechHook = int (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using CmtVariantsHook = int (*)(int32_t row);
using CmtSayEventHook = int (*)(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency);
using CmtAddPhraseHook = int (*)(int32_t row, int32_t variant, int32_t urgency);
using CmtFlushHook = int (*)();
void cmtsetspeechhooks(CmtSayNameHook sayname, CmtUnusedSpeechHook unused, CmtVariantsHook variants,
                       CmtSayEventHook sayevent, CmtAddPhraseHook addphrase, CmtFlushHook flush);

// Event hooks, slots 0..10.
using CmtSfxHook = int (*)(int effect, int volume);
using CmtPanSfxHook = int (*)(int bank, int effect, int pan, int volume);
using CmtReactionHook = void (*)(int reaction, int volume);
using CmtLevelHook = void (*)(int value);
using CmtChantHook = void (*)(int kind, int parta, int partb, int offset, int volume);
using CmtAnthemHook = void (*)(int side, int volume);
using CmtFadeHook = void (*)();
void cmtseteventhooks(CmtSfxHook sfx, CmtPanSfxHook pansfx, CmtReactionHook crowdpattern, CmtLevelHook startcrowd,
                      CmtLevelHook crowdlevel, CmtChantHook startchant, CmtLevelHook fadechants,
                      CmtAnthemHook playanthem, CmtFadeHook fadeanthem, CmtLevelHook cheer, CmtSfxHook boostedsfx);

// 1 when the crowd state machine lets chants load.
int cmtchantgate();

// What the stand-ins were last given: for tests.
struct PendingCmtHooks {
    int basecalls, speechcalls, eventcalls;
    void* base[4];
    void* speech[6];
    void* event[11];
};
const PendingCmtHooks& pendingcmthooks();
// What cmtchantgate answers (1 until a test says otherwise).
void setpendingchantgate(int answer);
