/*
 * Keeps one static block describing the match to be drawn, and provides a bump arena for filling
 * memory front to back. buildmatchsetup gathers the block from the match state, the venue and the
 * front end; storematchsetup does the same and copies it out. restorematchsetup overwrites it with
 * saved bytes and brings them into range. The getters return pointers into this block, so what
 * they point at changes with the next build or restore. An arena goes through arenainit, then
 * arenaalloc, then arenashrink.
 */
#include "present/rendersetup.h"
#include "present/venue.h"

#include <cassert>

#include <cstring>

#include "lib/core/memory.h"
#include "match/matchstate.h"
#include "present/shellcalls.h"
#include "shell/fecalls.h"

void arenainit(int32_t capacity, BumpArena* arena, const char* name, uint32_t memflags)
{
    arena->used = 0;
    arena->capacity = capacity;
    arena->spare = 0;
    arena->base = static_cast<uint8_t*>(reservememadr(name, capacity, memflags));
}

// Pieces follow each other without padding: at used 12, a request for 8 returns base + 12 and
// leaves used at 20. Alignment therefore depends on the sizes the callers pass.
void* arenaalloc(BumpArena* arena, int32_t size)
{
    void* at = arena->base + arena->used;
    arena->used += size;
    assert(arena->used <= arena->capacity);
    return at;
}

// Afterwards capacity equals used, so there is no room for further pieces.
void arenashrink(BumpArena* arena)
{
    if (arena->base && arena->used != arena->capacity) {
        resize(arena->base, arena->used);
        arena->capacity = arena->used;
    }
}

// ---- the match render set-up ----------------------------------------------------------

namespace {

MatchRenderSetup rendersetup;

// Copies a title with its terminator, cut to fit the field.
void copytitle(char* field, int size, const char* text)
{
    // Clearing the whole field supplies the terminator, which strncpy leaves out when the text is
    // too long. A null text gives an empty title.
    std::memset(field, 0, size_t(size));
    if (text)
        std::strncpy(field, text, size_t(size - 1));
}

}  // namespace

void buildmatchsetup()
{
    const bool alien = (getoptionbytes()[OPTIONBYTE_CHEATS] & CHEAT_ALIENMODEL) != 0;
    for (int t = 0; t < 2; t++) {
        TeamRender& r = rendersetup.teams[t];
        const MatchTeamSetup& setup = matchstate.teamsetup[t];
        const MatchTeamBlock& block = matchstate.teams[t];
        r.startingplayers = setup.startingplayers;
        // Bounds the loop below to the 11 entries of the block.
        r.onpitch = block.onpitch < TEAMRENDER_PLAYERS ? block.onpitch : TEAMRENDER_PLAYERS;
        if (setup.team)
            std::memcpy(r.team, setup.team, sizeof r.team);
        if (setup.squad)
            std::memcpy(r.squad, setup.squad, sizeof r.squad);
        // Entries past the players on the pitch keep what they held.
        for (uint32_t i = 0; i < r.onpitch; i++) {
            const PlayerContext* p = block.players[i];
            if (!p)
                continue;
            PlayerRenderEntry& e = r.players[i];
            e.goalkeeper = p->place == 0 ? 1 : 0;
            if (p->info)
                std::memcpy(e.info, p->info, sizeof e.info);
            // Must follow the copy of the info bytes, which would overwrite it. Team 0 gets 0 for
            // outfield players and 1 for the goalkeeper, team 1 gets 2 and 3.
            if (alien)
                e.info[PLAYERINFO_APPEARANCE] = uint8_t(e.goalkeeper + 2 * t);
        }
    }
    getvenue(&rendersetup.venue, &rendersetup.lighting, &rendersetup.venuethird);
    const PitchGeometry& g = matchstate.pitch;
    rendersetup.pitchlength = g.pitchlength;
    rendersetup.pitchwidth = g.pitchwidth;
    rendersetup.penaltydepth = g.penaltyareadepth;
    rendersetup.penaltywidth = g.penaltyareawidth;
    rendersetup.goalareadepth = g.goalareadepth;
    rendersetup.goalareawidth = g.goalareawidth;
    rendersetup.goalmouthwidth = g.goalmouthwidth;
    rendersetup.goals[0] = matchstate.score[0];
    rendersetup.goals[1] = matchstate.score[1];
    rendersetup.elapsed = matchstate.elapsed;
    rendersetup.eleven = 11;
    rendersetup.restored = 0;
    copytitle(rendersetup.subtitle, RENDER_SUBTITLE_SIZE, frontendcalls().getcompetitionsubtitle());
    copytitle(rendersetup.title, RENDER_TITLE_SIZE, frontendcalls().getcompetitiontitle());
}

void storematchsetup(void* buffer)
{
    buildmatchsetup();
    std::memcpy(buffer, &rendersetup, sizeof rendersetup);
}

void restorematchsetup(const void* saved)
{
    std::memcpy(&rendersetup, saved, sizeof rendersetup);
    // The block comes from a file: its counts and texts are made safe to read.
    for (TeamRender& r : rendersetup.teams)
        if (r.onpitch > TEAMRENDER_PLAYERS)
            r.onpitch = TEAMRENDER_PLAYERS;
    rendersetup.subtitle[RENDER_SUBTITLE_SIZE - 1] = 0;
    rendersetup.title[RENDER_TITLE_SIZE - 1] = 0;
    // Replaced before setvenue is called, so only values in range reach it.
    if (rendersetup.venue < 0 || rendersetup.venue > 13)
        rendersetup.venue = 4;
    if (rendersetup.lighting < 0 || rendersetup.lighting > 3)
        rendersetup.lighting = 0;
    setvenue(rendersetup.venue, rendersetup.lighting, 0);
    // Set last, because storematchsetup saves the flag as 0 and the copy above brings that in.
    rendersetup.restored = 1;
}

int32_t getmatchsetupsize()
{
    return MATCHRENDERSETUP_SIZE;
}

int32_t getteamplayercount(int team)
{
    return team == 0 || team == 1 ? int32_t(rendersetup.teams[team].onpitch) : 0;
}

const uint8_t* getteamrender(int team)
{
    return team == 0 || team == 1 ? rendersetup.teams[team].team : nullptr;
}

// The index is checked against the 11 entries, not the players on the pitch, so a higher entry
// returns whatever it last held.
const uint8_t* getplayerrender(int team, int index)
{
    if ((team != 0 && team != 1) || index < 0 || index >= TEAMRENDER_PLAYERS)
        return nullptr;
    return rendersetup.teams[team].players[index].info;
}

const MatchRenderSetup* getmatchrendersetup()
{
    return &rendersetup;
}
