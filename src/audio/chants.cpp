// Chants: recorded chant packs of the two teams and generic ones. Up to three
// are read in the background while a match runs; each is sung in two voices a
// few ticks apart and panned apart, fades in and out over times the
// commentary engine chooses, and is sometimes answered by the other side.
//
// A chant record moves: free -> available (match set-up) -> loading (a buffer
// in use) -> ready (pack registered) -> playing -> fading -> ready -> ... ->
// available again after its second play (pack unloaded) -> free (teardown).
#include "audio/audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/commentary.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/core/queue.h"
#include "lib/core/timer.h"
#include "lib/sound/channels.h"
#include "shell/paths.h"

namespace {

constexpr int SIDES = 3;           // home, away, generic
constexpr int GENERIC = 2;
constexpr int BUFFERS = 3;
constexpr int CHANTLIST = 104;     // database list of the teams with chants
constexpr int32_t CHECK_TICKS = 100;
constexpr int32_t SILENCE_TICKS = 400;
constexpr int32_t SECOND_VOICE = 3;
constexpr int32_t ANSWER_DELAY = 400;
constexpr int32_t ANSWER_SPREAD = 200;
constexpr int VOLUME_RAMP = 16;
constexpr int PAN_FIRST = 0, PAN_SECOND = 127, PAN_ANSWERED = 74, PAN_ANSWER = 54;

struct ChantBuffer {
    ChantBuffer* link;
    Queue* where;
    int32_t playcount;
    int32_t volume;      // the chant's own percent
    int32_t secondpan;
    int32_t fadein;      // ticks
    int32_t secondtime;  // tick after which the second voice starts
    int32_t stoptime;    // tick at which the fade-out starts
    int32_t endtime;     // tick at which it ends
    uint8_t pack[AUDCHANT_PACKSIZE];
};

struct ChantRecord {
    ChantRecord* link;
    Queue* where;
    int32_t index;       // in the file table; the pack id too
    int32_t side;        // 0, 1, 2; -1 not in this match
    ChantBuffer* buffer;
    int32_t request;     // its pack's load while in flight
};

enum List { FREE, AVAILABLE, READY, PLAYING, FADING, FREEBUFFERS, USEDBUFFERS, LISTS };

struct ChantState {
    bool setup = false;
    int teamchants[2] = {0, 0};
    int32_t count[SIDES] = {};
    int32_t loaded[SIDES] = {};
    int32_t quota[SIDES] = {};
    uint32_t nextcheck = 0;
    ChantRecord* records = nullptr;   // "CHNCHANT"
    ChantBuffer* buffers = nullptr;   // "CHNPATCH"
    Queue lists[LISTS]{};
};
ChantState chants;

// The file table: team chants "C0" + team + number, then the generic ones.
struct ChantNames {
    char names[AUDCHANT_COUNT][32];
    ChantNames()
    {
        static const int teams[][2] = {
            {18, 2},  {26, 2},  {29, 1},  {31, 1},  {33, 1},  {35, 1},  {36, 1},  {37, 1},  {38, 1},
            {41, 1},  {47, 6},  {49, 1},  {52, 2},  {53, 1},  {54, 1},  {56, 1},  {59, 3},  {60, 1},
            {61, 1},  {62, 1},  {63, 1},  {64, 1},  {65, 1},  {67, 1},  {69, 7},  {71, 2},  {72, 1},
            {86, 5},  {206, 3}, {213, 1}, {215, 2}, {704, 2}, {760, 1}, {815, 2}, {862, 1}, {863, 2},
            {866, 1}, {867, 1}, {870, 1}, {871, 1}, {872, 2}, {873, 1}, {874, 1}, {875, 2}, {876, 1},
        };
        int n = 0;
        for (const auto& t : teams)
            for (int k = 0; k < t[1]; k++)
                std::snprintf(names[n++], sizeof names[0], "C0%04d%02d.PBK", t[0] % 10000, k % 100);
        for (int k = 0; k <= 40; k++)
            if (k != 5 && k != 38)
                std::snprintf(names[n++], sizeof names[0], "CGENER%02d.PBK", k);
    }
};

const ChantNames& table()
{
    static const ChantNames names;
    return names;
}

uint32_t now()
{
    return gettimerticks();
}

// True when tick `t` has passed.
bool passed(int32_t t)
{
    return static_cast<int32_t>(now() - static_cast<uint32_t>(t)) > 0;
}

int32_t ticksof(int units)
{
    return units > 0 ? static_cast<int32_t>(static_cast<int64_t>(units) * 100 / 60) : 0;
}

int chantvolume(int percent)
{
    return audscalevolume(AUDVOL_CHANTS, percent);
}

// Every record and buffer is in one list at a time: moving takes it out of
// the one it is in.
template <class T>
void moveto(T* item, List list, bool front = false)
{
    if (item->where)
        qremove(item->where, item);
    Queue* q = &chants.lists[list];
    if (front)
        qpush(q, item);
    else
        qbottom(q, item);
    item->where = q;
}

template <class T>
void takeout(T* item)
{
    if (item->where)
        qremove(item->where, item);
    item->where = nullptr;
}

template <class T>
T* at(List list, uint32_t index)
{
    return static_cast<T*>(qfindindex(&chants.lists[list], index));
}

uint32_t length(List list)
{
    return qlength(&chants.lists[list]);
}

// The first record of the list the test accepts, or null.
template <class Test>
ChantRecord* firstof(List list, Test test)
{
    for (uint32_t i = 0; i < length(list); i++)
        if (ChantRecord* r = at<ChantRecord>(list, i); test(r))
            return r;
    return nullptr;
}

ChantRecord* firstready(int side)
{
    return firstof(READY, [side](ChantRecord* r) { return r->side == side; });
}

SoundPackEntry* chantentry(const ChantRecord* r)
{
    return audfindentry(0, r->index, 0);
}

// Each of the entry's voices that still sounds ramps to the target.
void fadeentryvoices(SoundPackEntry* e, int32_t ticks, int target)
{
    if (!e)
        return;
    for (int32_t h : e->handles)
        if (h >= 0 && SNDchandone(h) == 0)
            SNDautovol(h, ticks > 0 ? ticks : 1, target);
}

void stopentryvoices(SoundPackEntry* e)
{
    if (!e)
        return;
    for (int32_t& h : e->handles) {
        if (h >= 0)
            SNDstop(h);
        h = -1;
    }
}

void freebuffer(ChantRecord* r)
{
    if (r->buffer)
        moveto(r->buffer, FREEBUFFERS);
    r->buffer = nullptr;
}

void chantfailed(void* argument)
{
    auto* r = static_cast<ChantRecord*>(argument);
    if (!chants.setup)
        return;
    // A load that had started gives its buffer and its count back; one
    // refused at once (no such file) had taken neither.
    if (r->request) {
        r->request = 0;
        freebuffer(r);
        chants.loaded[r->side]--;
    }
    moveto(r, AVAILABLE);
}

void chantloaded(void* argument, int32_t size)
{
    auto* r = static_cast<ChantRecord*>(argument);
    if (!chants.setup || !r->buffer)
        return;
    SoundPack* pack = audregisterpack(r->index, r->buffer->pack, static_cast<uint32_t>(size));
    // A file that is no chant pack of group 0 could not be found or unloaded
    // as a chant, and one whose chant the bank refused would never play and
    // keep its buffer for good: either is given up like a failed load.
    if (!pack || pack->group != 0 || pack->entrycount == 0 || pack->entries[0].bankindex < 0) {
        char name[GAMEPATH_SIZE];
        std::snprintf(name, sizeof name, "AUDIO\\CHNT\\%s", table().names[r->index]);
        audreportdamaged(name);
        audunloadpack(pack);
        chantfailed(r);
        return;
    }
    r->request = 0;
    moveto(r, READY);
}

int loadchant(ChantRecord* r)
{
    char relative[GAMEPATH_SIZE], path[GAMEPATH_SIZE];
    std::snprintf(relative, sizeof relative, "AUDIO\\CHNT\\%s", table().names[r->index]);
    makegamefilepath(path, relative);
    ChantBuffer* b = at<ChantBuffer>(FREEBUFFERS, 0);
    if (!b)
        return 0;
    r->buffer = b;
    r->request = 0;
    const AudFileLoad load = {path, b->pack, AUDCHANT_PACKSIZE, r, chantloaded, chantfailed};
    const int32_t request = audloadfileasync(&load);
    if (!request) {
        r->buffer = nullptr;
        return 0;
    }
    r->request = request;
    b->playcount = 0;
    moveto(b, USEDBUFFERS);
    chants.loaded[r->side]++;
    takeout(r);
    return 1;
}

void playchant(ChantRecord* r, int pan)
{
    SoundPackEntry* e = chantentry(r);
    const int first = e ? audplayentry(e, 0, pan) : -1;
    if (e) {
        e->handles[0] = first;
        e->handles[1] = -1;
    }
    if (first < 0) {
        moveto(r, READY);
        return;
    }
    SNDautovol(first, r->buffer->fadein, chantvolume(r->buffer->volume));
    r->buffer->playcount++;
    moveto(r, PLAYING);
}

void setheader(ChantBuffer* b, int volume, int32_t fadein, int32_t stoptime, int32_t endtime)
{
    b->volume = volume;
    b->secondpan = PAN_SECOND;
    b->fadein = fadein;
    b->stoptime = stoptime;
    b->endtime = endtime;
    b->secondtime = static_cast<int32_t>(now()) + SECOND_VOICE;
}

int sidefor(const char* name, bool same, bool both, const char* home, const char* away)
{
    if (std::strstr(name, "GENER"))
        return GENERIC;
    if (std::strstr(name, "CL"))
        return both ? GENERIC : chants.teamchants[0] ? 0 : chants.teamchants[1] ? 1 : -1;
    if (same)
        return std::strstr(name, home) ? GENERIC : -1;
    int side = -1;
    if (std::strstr(name, home))
        side = 0;
    if (std::strstr(name, away))
        side = 1;
    return side;
}

int teamid(int side)
{
    const MatchTeamSetup* s = tourgetsetup(side);
    return s && s->team ? s->team->id : -1;
}

}

void audinitchants()
{
    if (!audisenabled() || chants.setup)
        return;
    const uint32_t cls = static_cast<uint32_t>(audgetmemclass());
    auto* records = static_cast<ChantRecord*>(
        reservememadr("CHNCHANT", static_cast<int32_t>(sizeof(ChantRecord) * AUDCHANT_COUNT), cls));
    auto* buffers = records ? static_cast<ChantBuffer*>(
                                  reservememadr("CHNPATCH", static_cast<int32_t>(sizeof(ChantBuffer) * BUFFERS), cls))
                            : nullptr;
    if (!buffers) {
        if (records)
            freememadr(records);
        return;
    }
    for (Queue& q : chants.lists)
        qinit(&q, nullptr, nullptr);
    chants.records = records;
    chants.buffers = buffers;
    for (int i = 0; i < AUDCHANT_COUNT; i++) {
        records[i] = ChantRecord{nullptr, nullptr, i, -1, nullptr, 0};
        moveto(&records[i], FREE);
    }
    for (int i = 0; i < BUFFERS; i++) {
        buffers[i].link = nullptr;
        buffers[i].where = nullptr;
        moveto(&buffers[i], FREEBUFFERS);
    }
    chants.setup = true;
}

void audshutchants()
{
    if (!chants.setup)
        return;
    audstopchants();
    chants.setup = false;
    for (Queue& q : chants.lists)
        qfree(&q);
    freememadr(chants.buffers);
    freememadr(chants.records);
    chants.buffers = nullptr;
    chants.records = nullptr;
}

namespace {
// The database hands the teams' chants over before it lets its lists go:
// linking the chants wires it.
[[maybe_unused]] const int dbwired = (dbsetchantscall(audsetteamchants), 0);
}

void audsetteamchants()
{
    if (!tourgetsetup(0) || !tourgetsetup(0)->team || !tourgetsetup(1) || !tourgetsetup(1)->team)
        return;
    DbListRecord list;
    const bool haslist = dbgetlist(&list, CHANTLIST);
    for (int side = 0; side < 2; side++) {
        int found = 0;
        for (int i = 0; haslist && i < list.membercount && !found; i++)
            found = list.members[i] == teamid(side);
        chants.teamchants[side] = found;
    }
}

int audteamhaschants(int side)
{
    return side == 0 || side == 1 ? chants.teamchants[side] : 0;
}

void audloadmatchchants()
{
    if (!chants.setup)
        return;
    // Whatever a match before left behind goes first.
    audstopchants();
    for (int s = 0; s < SIDES; s++)
        chants.count[s] = chants.loaded[s] = chants.quota[s] = 0;
    chants.quota[GENERIC] = 3;
    chants.nextcheck = 0;
    char home[16], away[16];
    std::snprintf(home, sizeof home, "C0%04d", teamid(0) & 0xFFFF);
    std::snprintf(away, sizeof away, "C0%04d", teamid(1) & 0xFFFF);
    const bool same = teamid(0) == teamid(1);
    const bool both = chants.teamchants[0] && chants.teamchants[1];
    std::srand(gettimerticks());
    for (int i = 0; i < AUDCHANT_COUNT; i++) {
        ChantRecord* r = at<ChantRecord>(FREE, 0);
        if (!r)
            break;
        r->index = i;
        r->buffer = nullptr;
        r->request = 0;
        r->side = sidefor(table().names[i], same, both, home, away);
        if (r->side < 0) {
            moveto(r, FREE);
            continue;
        }
        moveto(r, AVAILABLE);
        chants.count[r->side]++;
        if (chants.quota[r->side] < 1) {
            chants.quota[r->side] = 1;
            chants.quota[GENERIC]--;
        }
    }
}

void audservicechants()
{
    if (!chants.setup)
        return;
    // The second voice of a chant that started at least four ticks ago.
    for (uint32_t i = 0; i < length(PLAYING); i++) {
        ChantRecord* r = at<ChantRecord>(PLAYING, i);
        SoundPackEntry* e = chantentry(r);
        ChantBuffer* b = r->buffer;
        if (!e || !b || b->secondtime == 0 || !passed(b->secondtime) || e->handles[1] != -1)
            continue;
        e->handles[1] = audplayentry(e, 0, b->secondpan);
        if (e->handles[1] >= 0)
            SNDautovol(e->handles[1], b->fadein, chantvolume(b->volume));
        break;
    }
    if (!passed(static_cast<int32_t>(chants.nextcheck - 1)))
        return;
    chants.nextcheck = now() + CHECK_TICKS;

    // Each step below moves at most one chant a second.
    if (ChantRecord* r = firstof(PLAYING, [](ChantRecord* c) { return passed(c->buffer->stoptime); })) {
        const int32_t fade = r->buffer->endtime - r->buffer->stoptime;
        r->buffer->endtime = static_cast<int32_t>(now()) + fade;
        fadeentryvoices(chantentry(r), fade, 0);
        moveto(r, FADING);
    }
    if (ChantRecord* r =
            firstof(FADING, [](ChantRecord* c) { return passed(c->buffer->endtime + SILENCE_TICKS); })) {
        stopentryvoices(chantentry(r));
        moveto(r, READY);
    }
    if (ChantRecord* r = firstof(READY, [](ChantRecord* c) { return c->buffer && c->buffer->playcount >= 2; })) {
        audunloadpack(audfindpack(0, r->index));
        freebuffer(r);
        moveto(r, AVAILABLE);
        chants.loaded[r->side]--;
    }
    if (cmtchantgate() != 1 || length(READY) >= 3)
        return;
    const uint32_t n = length(AVAILABLE);
    if (n == 0)
        return;
    for (uint32_t k = 0; k < n / 2; k++) {
        auto* r = static_cast<ChantRecord*>(qfetchindex(&chants.lists[AVAILABLE], static_cast<uint32_t>(std::rand()) % n));
        if (!r)
            break;
        r->where = nullptr;
        moveto(r, AVAILABLE, (std::rand() & 1) != 0);
    }
    for (int side = 0; side < SIDES; side++) {
        if (chants.count[side] <= 0 || chants.quota[side] <= chants.loaded[side])
            continue;
        ChantRecord* r = firstof(AVAILABLE, [side](ChantRecord* c) { return c->side == side; });
        if (r && !loadchant(r))
            moveto(r, AVAILABLE);
    }
}

void audstartchant(int side, int fadein, int fadeout, int hold, int volume)
{
    if (!chants.setup || chantvolume(volume) <= 0 || length(PLAYING) >= 2 || side < 0 || side > GENERIC)
        return;
    const int32_t f = ticksof(fadein), o = ticksof(fadeout), h = ticksof(hold);
    ChantRecord* r = firstready(side);
    if (!r && side != GENERIC)
        r = firstready(GENERIC);
    if (!r)
        return;
    const int32_t start = static_cast<int32_t>(now());
    setheader(r->buffer, volume, f, start + f + h, start + f + h + o);
    const int32_t firststop = r->buffer->stoptime;
    ChantBuffer* firstbuffer = r->buffer;
    const int chosen = r->side;
    playchant(r, PAN_FIRST);
    if (chosen == GENERIC || librandom() % 5 != 0)
        return;
    ChantRecord* answer = firstready(1 - chosen);
    if (!answer)
        return;
    firstbuffer->secondpan = PAN_ANSWERED;
    const int32_t later = f + ANSWER_DELAY + static_cast<int32_t>(librandom() % ANSWER_SPREAD);
    setheader(answer->buffer, volume, later, start + later + h, firststop + o);
    playchant(answer, PAN_ANSWER);
}

void audfadechants(int time)
{
    if (!chants.setup)
        return;
    const int32_t t = ticksof(time);
    while (ChantRecord* r = at<ChantRecord>(PLAYING, 0)) {
        r->buffer->endtime = static_cast<int32_t>(now()) + t;
        fadeentryvoices(chantentry(r), t, 0);
        moveto(r, FADING);
    }
}

void audstopchants()
{
    if (!chants.setup)
        return;
    // Loads in flight are called off first: their buffers are about to be
    // handed out again.
    for (int i = 0; i < AUDCHANT_COUNT; i++)
        if (chants.records[i].request)
            audcancelfileasync(chants.records[i].request);
    audstopgroup(0);
    audunloadgroup(0);
    while (ChantBuffer* b = at<ChantBuffer>(USEDBUFFERS, 0))
        moveto(b, FREEBUFFERS);
    for (List l : {AVAILABLE, READY, PLAYING, FADING})
        while (ChantRecord* r = at<ChantRecord>(l, 0)) {
            r->buffer = nullptr;
            r->request = 0;
            moveto(r, FREE);
        }
    for (int s = 0; s < SIDES; s++)
        chants.count[s] = chants.loaded[s] = 0;
}

void audsetchantvolume(int percent)
{
    if (!chants.setup)
        return;
    if (percent == 0) {
        audfadegroup(0, 0);
        return;
    }
    for (uint32_t i = 0; i < length(PLAYING); i++) {
        ChantRecord* r = at<ChantRecord>(PLAYING, i);
        fadeentryvoices(chantentry(r), VOLUME_RAMP, chantvolume(r->buffer->volume));
    }
}

int audchantsactive()
{
    return chants.setup ? 1 : 0;
}

const char* audchantname(int index)
{
    return index >= 0 && index < AUDCHANT_COUNT ? table().names[index] : nullptr;
}

bool audchantview(int index, AudChantView* view)
{
    if (!chants.setup || !view || index < 0 || index >= AUDCHANT_COUNT)
        return false;
    *view = AudChantView{};
    view->side = -1;
    view->list = FREE;
    // Records take their chant as they come off the free list: the one
    // holding this chant is the one outside it.
    const ChantRecord* found = nullptr;
    for (int i = 0; i < AUDCHANT_COUNT && !found; i++)
        if (chants.records[i].index == index && chants.records[i].where != &chants.lists[FREE])
            found = &chants.records[i];
    if (!found)
        return true;
    const ChantRecord& r = *found;
    view->side = r.side;
    view->list = -1;
    for (int l = FREE; l <= FADING; l++)
        if (r.where == &chants.lists[l])
            view->list = l;
    view->buffered = r.buffer != nullptr;
    if (const ChantBuffer* b = r.buffer) {
        view->playcount = b->playcount;
        view->volume = b->volume;
        view->secondpan = b->secondpan;
        view->fadein = b->fadein;
        view->secondtime = b->secondtime;
        view->stoptime = b->stoptime;
        view->endtime = b->endtime;
    }
    return true;
}

void audchantcounts(int side, int* count, int* loaded, int* quota)
{
    const bool ok = side >= 0 && side < SIDES;
    if (count)
        *count = ok ? chants.count[side] : 0;
    if (loaded)
        *loaded = ok ? chants.loaded[side] : 0;
    if (quota)
        *quota = ok ? chants.quota[side] : 0;
}

int audchantfreebuffers()
{
    return chants.setup ? static_cast<int>(length(FREEBUFFERS)) : 0;
}
