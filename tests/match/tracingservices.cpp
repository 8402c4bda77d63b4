// The match tests watch what the simulation asks of its commentary: in this
// test program the services record each call's name and its telling
// argument in the stand-ins' trace (pendingtrace), as the other neighbours'
// stand-ins do, instead of running the commentary engine. The commentary's
// set-up still makes its one draw of the match generator.
#include <gtest/gtest.h>

#include "match/fixmath.h"
#include "match/matchservices.h"
#include "match/calltrace.h"
#include "match/playerctx.h"

namespace {

// Gives the value the trace stores for a player. A null player becomes -1, which keeps "nobody"
// apart from the player whose index is 0.
int32_t indexof(const PlayerContext* p)
{
    return p ? p->index : -1;
}

// The entries are matched to the members of MatchServices by position alone, so their order has to
// follow that struct. Two neighbours with the same signature could be swapped and still compile,
// and each call would then be recorded under the other's name. Entries with no telling argument
// record 0. The tackle entry packs two arguments into one number as won * 2 + contact: won 1 with
// contact 0 gives 2, and both at 1 give 3. The one entry that returns a value answers 0 and leaves
// no trace.
const MatchServices tracingservices = {
    [] { notepending("cmtinitsim", static_cast<int32_t>(airandom())); },
    [] { notepending("cmtresetplay", 0); },
    [] { notepending("cmtupdate", 0); },
    [] { notepending("cmtwatchshot", 0); },
    [] { notepending("cmtsaypost", 0); },
    [] { notepending("cmtsaybar", 0); },
    [](const PitchVector*, int32_t e) { notepending("cmtplaysfxat", e); },
    [] { notepending("cmtbouncesound", 0); },
    [](PlayerContext*, int32_t a) { notepending("cmtnoteaction", a); },
    [](PlayerContext*) { notepending("cmtnotetouch", 0); },
    [] { notepending("cmtsetplayflag", 0); },
    [](PlayerContext*) { notepending("cmtsaykick", 0); },
    [] { notepending("cmtsayaddedtime", 0); },
    [] { notepending("cmtcrowdgoal", 0); },
    [](int32_t r) { notepending("cmtcrowdreact", r); },
    [](PlayerContext* p) { notepending("cmtsaytaker", indexof(p)); },
    [](PlayerContext* p) { notepending("cmtnotewall", indexof(p)); },
    [] { notepending("cmtclearhistory", 0); },
    [] { notepending("cmtcrowdcheer", 0); },
    [] { notepending("cmtcrowdkickoff", 0); },
    [](PlayerContext*) { notepending("cmtkicksound", 0); },
    [](PlayerContext*, int32_t k) { notepending("cmtsaykickstrike", k); },
    [](PlayerContext* p) { notepending("cmtnoteteamevent", indexof(p)); },
    [] { notepending("cmtperiodend", 0); },
    [](int32_t e) { notepending("cmtplaysfx", e); },
    [](int32_t e) { notepending("cmtqueuesfx", e); },
    [](PlayerContext* p) { notepending("cmtsayoffside", indexof(p)); },
    [](PlayerContext* keeper, PlayerContext*) { notepending("cmtsaygoal", indexof(keeper)); },
    [](PlayerContext* p) { notepending("cmtschedulefollowup", indexof(p)); },
    [](int32_t f) { notepending("cmtsetbooked", f); },
    [] { notepending("cmtsaykickoff", 0); },
    [](PlayerContext*) { notepending("cmtchallengestart", 0); },
    [](PlayerContext*, PlayerContext*, int32_t contact, int32_t won) { notepending("cmtsaytackle", won * 2 + contact); },
    [] { notepending("cmtchallengemark", 0); },
    [](PlayerContext*) { notepending("cmtcontactthud", 0); },
    [](PlayerContext*) { notepending("cmtcontactsounds", 0); },
    [] { notepending("cmtcrowdfoulreact", 0); },
    [](int32_t code) { notepending("cmtsetplaycode", code); },
    [](PlayerContext* k) { notepending("cmtcrowdreactkeeper", indexof(k)); },
    [](PlayerContext*, int32_t outcome) { notepending("cmtkeeperaction", outcome); },
    [](PlayerContext* k) { notepending("cmtkeepersmother", indexof(k)); },
    [](PlayerContext* k) { notepending("cmtkeepercatch", indexof(k)); },
    [](PlayerContext* p) { notepending("cmtplaycontactsfx", indexof(p)); },
    [](PlayerContext* p) { notepending("cmtnotereceive", indexof(p)); },
    [](int32_t row, PlayerContext*) { notepending("cmtsayrow", row); },
    [](int32_t, const PlayerContext*, int32_t) { return 0; },
    [](int32_t e) { notepending("cmtplaysfxboost", e); },
    [](PlayerContext* p) { notepending("cmtsaysetpiece", indexof(p)); },
    [](PlayerContext* p) { notepending("cmtcrowdkick", indexof(p)); },
    [](PlayerContext* p) { notepending("cmtsaypenaltytaker", indexof(p)); },
};

// Installs the tracing table for the whole program. The environment is registered while static
// objects are initialised, and googletest runs its SetUp once per test iteration, before the first
// test and before any fixture's SetUp. Googletest takes ownership of the object, so nothing here
// deletes it.
struct TracingServices : ::testing::Environment {
    void SetUp() override
    {
        // The default pointer is replaced before aisetservices is called, so that call already
        // finds the tracing table behind it. The table has static storage, so the pointer stays
        // valid for every test.
        aidefaultservices = &tracingservices;
        aisetservices(nullptr);
    }
};

::testing::Environment* const tracing = ::testing::AddGlobalTestEnvironment(new TracingServices);

}  // namespace
