// Stand-in: scene scripts and practice (see pending.h).
#include "match/pending.h"

// Stands in for scenes that never run: registering, filtering and selecting are only noted, and
// the selection is empty. Practice and shoot-out questions are answered from the pending values,
// which nothing here changes.
uint32_t pendingsceneflags = 0;
// Starts zeroed, and no function here writes to it.
SceneCameraCommand scenecameracommand = {};
int32_t pendingpracticekind = 0;

void airesetscenes()
{
    notepending("airesetscenes", 0);
}

void aiupdatescenes()
{
    notepending("aiupdatescenes", 0);
}

uint32_t aisceneflags()
{
    return pendingsceneflags;
}

void aiclearpractice()
{
    notepending("aiclearpractice", 0);
}

int32_t aipracticekind()
{
    return pendingpracticekind;
}

void aisetscenefilter(int32_t, int32_t, int32_t venue, int32_t matchkind, int32_t compkind)
{
    // Venue 1, match kind 2 and competition kind 3 are noted as 123. The digits stay readable only
    // while the last two are below 10.
    notepending("aisetscenefilter", venue * 100 + matchkind * 10 + compkind);
}

void aifilterscenes()
{
    notepending("aifilterscenes", 0);
}

void aiselectscenes()
{
    notepending("aiselectscenes", 0);
}

const SceneEntry* aigetselectedscenes(int32_t* count)
{
    *count = 0;
    // The null goes with the count of 0, so a caller must go by the count before it reads an
    // entry.
    return nullptr;
}

void airegisterscene(int32_t slot, void*)
{
    // Only the slot is noted; the pointer is neither kept nor used.
    notepending("airegisterscene", slot);
}

void aiunregisterscene(int32_t slot, void*)
{
    notepending("aiunregisterscene", slot);
}

void aistartpractice(int32_t, int32_t b, int32_t, int32_t d, int32_t)
{
    notepending("aistartpractice", b * 16 + d);
}

PlayerContext* aishootoutkicker(int team)
{
    notepending("aishootoutkicker", static_cast<int32_t>(team));
    return nullptr;
}

int pendingshootoutteam = 0;
uint32_t pendingshootoutgoals[2] = {0, 0};

int aishootoutteam()
{
    return pendingshootoutteam;
}

uint32_t aishootoutgoals(int team)
{
    // Only the lowest bit of team counts, so 0 and 2 read the same entry.
    return pendingshootoutgoals[team & 1];
}

// No scene is ever requested: the referee's waits for one end at once.
int aiscenefor(int32_t kind)
{
    notepending("aiscenefor", kind);
    // No scene matches any kind, so the answer does not depend on the argument.
    return -1;
}

int aiscenerequest(int32_t code)
{
    notepending("aiscenerequest", code);
    return 1;
}

// The shoot-out and practice referees: calls are only noted.
void airefereecallshootout(int32_t code, int32_t team)
{
    notepending("airefereecallshootout", code * 10 + team);
}

void airefereecallpractice(int32_t code, int32_t team)
{
    notepending("airefereecallpractice", code * 10 + team);
}

void aipracticerefereeupdate()
{
    notepending("aipracticerefereeupdate", 0);
}
