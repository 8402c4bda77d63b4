/*
 * Turns a command line into a seed range and a list of game types, then plays every pair through
 * runmatchsim, one after the other. Each run's lines are written as it ends and its counts are
 * added to the caller's totals, which are not cleared first. Broken invariants are counted and the
 * soak goes on; input that a run refuses ends it.
 */
#include "runner/matchsimsoak.h"

#include <cinttypes>
#include <cstdlib>

namespace {

// The whole text must be the number: "12x" stops strtol at the x and is refused. On failure *out
// keeps its value.
bool readnumber(const std::string& text, long low, long high, long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

// Options are stored as they are read, so after a failure *o may be partly filled.
int parsematchsoakargs(int argc, const char* const* argv, MatchSoakOptions* o, std::string* error)
{
    bool seeds = false, types = false, half = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a != "--seeds" && a != "--types" && a != "--half" && a != "--pitch" && a != "--level" &&
            a != "--game") {
            *error = "unknown argument \"" + a + "\"";
            return 0;
        }
        if (i + 1 >= argc || !*argv[i + 1]) {
            *error = a + " needs a value";
            return 0;
        }
        const std::string v = argv[++i];
        long n = 0, m = 0;
        if (a == "--seeds") {
            // The split is at the first dash, so "-3-7" has an empty A and is refused. A is the
            // lower bound for B, which refuses "7-3".
            const size_t dash = v.find('-');
            if (dash == std::string::npos || !readnumber(v.substr(0, dash), 0, 0xFFFFFFFFl, &n) ||
                !readnumber(v.substr(dash + 1), n, 0xFFFFFFFFl, &m)) {
                *error = "--seeds needs A-B with 0 <= A <= B, not \"" + v + "\"";
                return 0;
            }
            o->firstseed = uint32_t(n);
            o->lastseed = uint32_t(m);
            seeds = true;
        } else if (a == "--types") {
            // A repeated --types replaces the earlier list.
            o->types.clear();
            size_t at = 0;
            // Reaching v.size() is still a turn, so "1," reads an empty last item and is refused;
            // after "1,2" the position is 4, past the size of 3, and the loop ends.
            while (at <= v.size()) {
                const size_t comma = std::min(v.find(',', at), v.size());
                if (!readnumber(v.substr(at, comma - at), 0, 12, &n)) {
                    *error = "--types needs a list of game types 0..12, not \"" + v + "\"";
                    return 0;
                }
                o->types.push_back(int32_t(n));
                at = comma + 1;
            }
            types = true;
        } else if (a == "--half") {
            if (!readnumber(v, 1, 90, &n)) {
                *error = "--half needs a number 1..90, not \"" + v + "\"";
                return 0;
            }
            o->halflength = uint32_t(n);
            half = true;
        } else if (a == "--pitch") {
            if (!readnumber(v, 0, 5, &n)) {
                *error = "--pitch needs a number 0..5, not \"" + v + "\"";
                return 0;
            }
            o->pitchsize = int32_t(n);
        } else if (a == "--level") {
            if (!readnumber(v, 0, 2, &n)) {
                *error = "--level needs a number 0..2, not \"" + v + "\"";
                return 0;
            }
            o->base.level = int32_t(n);
        } else {
            o->base.installdir = v;
        }
    }
    // The other options keep their defaults; of several missing ones the first is named.
    if (!seeds || !types || !half) {
        *error = std::string("missing ") + (!seeds ? "--seeds" : !types ? "--types" : "--half");
        return 0;
    }
    return 1;
}

bool runmatchsoak(const MatchSoakOptions& o, std::FILE* out, MatchSoakTotals* totals, std::string* error)
{
    MatchSimOptions run = o.base;
    run.halflength = o.halflength;
    run.pitchsize = o.pitchsize;
    run.checkinvariants = 1;
    // The counter is wider than the seeds: with lastseed at 0xFFFFFFFF a 32-bit one would wrap to
    // 0 and never end.
    for (uint64_t seed = o.firstseed; seed <= o.lastseed; seed++) {
        for (int32_t type : o.types) {
            run.seed = uint32_t(seed);
            run.gametype = type;
            MatchSimResult r;
            // A refused run leaves before its line is written or its counts are added.
            if (runmatchsim(run, &r) == MATCHSIM_BADINPUT) {
                *error = "seed " + std::to_string(seed) + " type " + std::to_string(type) + ": " + r.message;
                return false;
            }
            std::fprintf(out, "seed %" PRIu64 " type %d %s\n", seed, int(type), matchsimlastline(r).c_str());
            for (const MatchSimFailure& f : r.failures)
                std::fprintf(out, "FAIL seed %" PRIu64 " type %d step %u: %s\n", seed, int(type), unsigned(f.step),
                             f.invariant.c_str());
            // Finished runs stay readable even if a later one crashes or hangs.
            std::fflush(out);
            totals->runs++;
            // Counts broken invariants, not runs: a run with three adds 3.
            totals->failures += uint32_t(r.failures.size());
            totals->steps += r.steps;
            for (const MatchSimPart& p : r.parts)
                totals->subs += p.subs[0] + p.subs[1];
            for (const auto& [id, n] : r.missinganims)
                totals->missinganims[id] += n;
            for (const auto& [code, n] : r.missingscenes)
                totals->missingscenes[code] += n;
        }
    }
    return true;
}
