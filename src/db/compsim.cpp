// A whole tournament played without a match: the computer decides every
// fixture (those of human teams through the result-only choice), and the
// transcript tells every score in playing order, the tables at each phase
// end, the awards and the end. The toursim tool prints it; the tests keep a
// golden copy of it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "shell/gamerandom.h"

namespace {

constexpr const char* WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr int SAFETY = 1000;  // calls of touradvance; a tournament needs far fewer

struct Transcript {
    std::string text;
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
        text += '\n';
    }
};

std::string teamname(int id)
{
    TeamInfo t;
    char buffer[48];
    if (dbgetteam(&t, id))
        std::snprintf(buffer, sizeof buffer, "%s (%d)", t.fullname, id);
    else
        std::snprintf(buffer, sizeof buffer, "team %d", id);
    return buffer;
}

// New results in the calendar, earliest first.
void results(const Competition& c, bool printed[COMP_CALENDAR], Transcript& out)
{
    std::vector<int> fresh;
    for (int m = 0; m < COMP_CALENDAR; m++)
        if (c.calendar[m].played && !printed[m])
            fresh.push_back(m);
    std::stable_sort(fresh.begin(), fresh.end(), [&](int a, int b) {
        return fixturedatekey(c.calendar[a]) < fixturedatekey(c.calendar[b]);
    });
    for (int m : fresh) {
        const Fixture& f = c.calendar[m];
        printed[m] = true;
        out.line("#%02d %s %02d/%02d %02d:%02d v%d %c %s %d-%d %s", m, WEEKDAYS[f.weekday % 7], f.day, f.month + 1,
                 f.hour, f.minute, f.venue, f.human ? '*' : ' ', teamname(f.hometeam).c_str(), f.homegoals,
                 f.awaygoals, teamname(f.awayteam).c_str());
    }
}

void tables(const Competition& c, Transcript& out)
{
    const CompStage& s = c.stage0;
    for (int g = 0; g < s.groupcount && g < COMP_GROUPS; g++) {
        const CompGroup& grp = s.groups[g];
        if (s.stagekind == STAGE_BRACKET)
            out.line("tie %d, level %d", g, grp.tielevel);
        else
            out.line("group %c", 'A' + g);
        for (int i = 0; i < grp.teamsplaced && i < COMP_GROUPROWS; i++) {
            const TableRow& r = grp.rows[i];
            out.line("  %d. %-34s P%d W%d D%d L%d %2d:%-2d %2d pts", i + 1, teamname(r.team).c_str(), r.played, r.won,
                     r.drawn, r.lost, r.goalsfor, r.goalsagainst, r.points);
        }
    }
}

void awards(const Competition& c, Transcript& out)
{
    PlayerInfo p;
    const char* name = dbgetplayer(&p, tourgetawardplayer(&c)) ? p.name : "nobody";
    out.line("best scorer: %s (%d) of %s, %d goals, %d candidates", name, tourgetawardplayer(&c),
             teamname(tourgetawardteam(&c)).c_str(), tourgetawardgoals(&c), c.candidatecounts[0]);
    out.line("fair play: %s, %d points, %d candidates", teamname(tourgetfairplayteam(&c)).c_str(),
             tourgetfairplaypoints(&c), c.candidatecounts[1]);
    out.line("fair play runner-up: %s, %d points", teamname(tourgetfairplayrunner(&c)).c_str(),
             tourgetfairplayrunnerpoints(&c));
}

}  // namespace

CompStage* tournewtournament(Competition* comp, CompSaveBlock* block, int32_t seed, const int* humans,
                             int humancount, uint32_t words[6])
{
    Competition& c = *comp;
    std::memset(&c, 0, sizeof c);
    tourclearsaveblock(block);
    c.kind = COMP_TOURNAMENT;
    c.saveblock = block;
    seedgamerandom(seed);
    for (int i = 0; i < 6; i++)
        words[i] = uint32_t(gamerandom());
    tourseed(&c, words);
    CompStage* s = tourgetstage(&c, 0);
    tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0);
    for (int i = 0; i < humancount; i++)
        tourpushteam(s, humans[i]);
    tourdraw(s);
    tourmakefixtures(s);
    tourmarkhumanfixtures(s);
    tourgetallteams(&c);
    return s;
}

std::string toursimulate(int32_t seed, const int* humans, int humancount)
{
    auto comp = std::make_unique<Competition>();
    auto block = std::make_unique<CompSaveBlock>();
    Competition& c = *comp;
    uint32_t words[6];
    CompStage* s = tournewtournament(&c, block.get(), seed, humans, humancount, words);

    Transcript out;
    out.line("tournament, seed %d, generator %u %u %u %u %u %u", seed, words[0], words[1], words[2], words[3],
             words[4], words[5]);
    for (int i = 0; i < humancount; i++)
        out.line("human team %s", teamname(humans[i]).c_str());
    out.line("draw");
    tables(c, out);
    bool printed[COMP_CALENDAR] = {};
    int shownphases = 0;
    bool resumed = false;
    for (int call = 0; call < SAFETY; call++) {
        touradvance(&c);
        results(c, printed, out);
        c.paused = 0;
        // A phase ends in touradvance (which pauses) or, when the last
        // fixture of a group phase is a human team's, in the result-only
        // choice (which does not): either way its tables are shown.
        if (s->phasecounter > shownphases && !s->complete) {
            shownphases = s->phasecounter;
            out.line("phase %d over", shownphases);
            tables(c, out);
        }
        if (c.finished && !s->complete && s->phasecounter == 1 && !resumed) {
            // Every human team went out in the groups: the front end plays
            // the rest of the tournament out, and so do we.
            out.line("no human team goes on: the rest is played out");
            resumed = true;
            tourstart(&c);
            results(c, printed, out);
        }
        if (c.finished)
            break;
        CompGroup* g;
        const Fixture* f = tourcurrentfixture(&c, &g);
        if (f && f->human && !f->played) {
            toursimulatecurrent(&c);
            results(c, printed, out);
        }
    }
    out.line("knock-out");
    tables(c, out);
    awards(c, out);
    out.line("total goals %d, results %d, advance steps %d, %s", c.totalgoals, c.resultsentered, c.advancecounter,
             c.finished ? "finished" : "not finished");
    out.line("winner %d", tourwinner(&c));
    return out.text;
}

int tourwinner(const Competition* comp)
{
    // The final is the tie of the last level; its table's first row won it.
    const CompStage& s = comp->stage0;
    if (!comp->finished || !s.complete || s.stagekind != STAGE_BRACKET)
        return 0;
    for (int g = 0; g < s.groupcount && g < COMP_GROUPS; g++) {
        const CompGroup& grp = s.groups[g];
        if (grp.tielevel == TIE_FINAL && grp.teamsplaced >= 2 && grp.fixturesplayed >= grp.fixturecount &&
            grp.fixturecount > 0)
            return grp.rows[0].team;
    }
    return 0;
}
