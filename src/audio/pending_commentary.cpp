// Stand-in: the commentary engine's hook installers and chant gate (see
// pending.h). Nothing is said; the gate lets chants load.
#include "audio/pending.h"

namespace {

// Static storage starts zeroed, so before any install the counts are 0 and the slots null.
PendingCmtHooks hooks;
int chantgate = 1;

// Turns hook pointers of different signatures into one type, so that a single array can hold them
// for comparison.
template <class F>
void* slot(F f)
{
    return reinterpret_cast<void*>(f);
}

}

void cmtsetbasehooks(CmtFreeHook freeblock, CmtReserveHook reserve, CmtLoadHook load, CmtVersionHook version)
{
    // The count rises even when the same hooks are given again, so a repeated install can be told
    // from a single one.
    hooks.basecalls++;
    hooks.base[0] = slot(freeblock);
    hooks.base[1] = slot(reserve);
    hooks.base[2] = slot(load);
    hooks.base[3] = slot(version);
}

void cmtsetspeechhooks(CmtSayNameHook sayname, CmtUnusedSpeechHook unused, CmtVariantsHook variants,
                       CmtSayEventHook sayevent, CmtAddPhraseHook addphrase, CmtFlushHook flush)
{
    hooks.speechcalls++;
    // The position here is the slot number: sayname is 0 and flush is 5.
    void* const s[6] = {slot(sayname), slot(unused), slot(variants), slot(sayevent), slot(addphrase), slot(flush)};
    for (int i = 0; i < 6; i++)
        hooks.speech[i] = s[i];
}

void cmtseteventhooks(CmtSfxHook sfx, CmtPanSfxHook pansfx, CmtReactionHook crowdpattern, CmtLevelHook startcrowd,
                      CmtLevelHook crowdlevel, CmtChantHook startchant, CmtLevelHook fadechants,
                      CmtAnthemHook playanthem, CmtFadeHook fadeanthem, CmtLevelHook cheer, CmtSfxHook boostedsfx)
{
    hooks.eventcalls++;
    // Slots follow the parameter order, so cheer lands in 9 and boostedsfx in 10.
    void* const e[11] = {slot(sfx),        slot(pansfx),     slot(crowdpattern), slot(startcrowd),
                         slot(crowdlevel), slot(startchant), slot(fadechants),   slot(playanthem),
                         slot(fadeanthem), slot(cheer),      slot(boostedsfx)};
    for (int i = 0; i < 11; i++)
        hooks.event[i] = e[i];
}

int cmtchantgate()
{
    return chantgate;
}

const PendingCmtHooks& pendingcmthooks()
{
    // A reference to the live record, not a copy: later installs show through it.
    return hooks;
}

void setpendingchantgate(int answer)
{
    chantgate = answer;
}
