/*
 * Writes the trace through two watchers hung on the match engine, one called for steps and one for
 * events, which share a single trace record. An open file in that record is the switch: without
 * one, the watchers, the restart and the end do nothing. Beginning opens the file and writes the
 * first line before it registers the watchers, and ending writes the last line before it takes
 * them off.
 */
#include "present/matchtrace.h"

#include <cstdlib>
#include <string>

#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/venuepoints.h"
#include "present/venue.h"
#include "runner/matchsim.h"

namespace {

struct MatchTrace {
    bool checked = false;
    std::string path;
    std::FILE* given = nullptr;   // a test's
    std::FILE* out = nullptr;     // while a match is traced
    uint64_t hash = MATCHSIM_HASHBASIS;
    uint32_t steps = 0;
} trace;

std::FILE* opentrace()
{
    if (trace.given)
        return trace.given;
    // The environment is read once per process; an unset variable and an empty one both leave the
    // path empty, which means no trace.
    if (!trace.checked) {
        trace.checked = true;
        const char* path = std::getenv("VAROVM_MATCHTRACE");
        trace.path = path ? path : "";
    }
    // Appended to: every match of the run goes into the one file.
    return trace.path.empty() ? nullptr : std::fopen(trace.path.c_str(), "a");
}

void tracestep()
{
    if (!trace.out)
        return;
    trace.hash = matchsimstepfold(trace.hash);
    trace.steps++;
    std::fprintf(trace.out, "%s\n", matchsimstepline(trace.steps, trace.hash).c_str());
}

void traceevent(int id)
{
    // The count rises only in tracestep, so an event raised before the first step is folded is
    // numbered 1.
    if (trace.out)
        std::fprintf(trace.out, "%s\n", matchsimeventline(trace.steps + 1, id).c_str());
}

void firstline(uint32_t seed)
{
    trace.hash = MATCHSIM_HASHBASIS;
    trace.steps = 0;
    int32_t venue = 0, lighting = 0, weather = 0;
    getvenue(&venue, &lighting, &weather);
    std::fprintf(trace.out, "%s\n", matchsimargsline(seed, venue < 0 ? VENUE_DEFAULT : venue, weather).c_str());
}

void lastline()
{
    MatchSimResult r;
    r.score[0] = matchstate.score[0];
    r.score[1] = matchstate.score[1];
    r.steps = trace.steps;
    r.hash = trace.hash;
    std::fprintf(trace.out, "%s\n", matchsimlastline(r).c_str());
    std::fflush(trace.out);
}

}  // namespace

void beginmatchtrace(uint32_t seed)
{
    // Ending a trace still open keeps the watchers from being registered twice.
    if (trace.out)
        endmatchtrace();
    trace.out = opentrace();
    if (!trace.out)
        return;
    firstline(seed);
    aisetstepobserver(tracestep);
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aiaddeventhandler(id, traceevent);
}

void restartmatchtrace(uint32_t seed)
{
    if (!trace.out)
        return;
    lastline();
    firstline(seed);
}

void endmatchtrace()
{
    if (!trace.out)
        return;
    lastline();
    aisetstepobserver(nullptr);
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aideleventhandler(id, traceevent);
    // A test's file belongs to the test and stays open.
    if (trace.out != trace.given)
        std::fclose(trace.out);
    trace.out = nullptr;
}

void setmatchtracefile(std::FILE* file)
{
    trace.given = file;
}

uint64_t getmatchtracehash()
{
    return trace.hash;
}

uint32_t getmatchtracesteps()
{
    return trace.steps;
}
