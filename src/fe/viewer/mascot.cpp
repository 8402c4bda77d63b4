// The mascot's handler: loading its sequences, its requests and its steps.
#include "fe/viewer/mascot.h"

#include <cstring>

#include "fe/viewer/viewer.h"
#include "fe/viewer/viewerfiles.h"
#include "lib/core/cpuid.h"
#include "lib/core/memory.h"
#include "lib/io/loadfile.h"
#include "os/cpu.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr uint32_t MASCOT_MEMFLAGS = 16;
// The random choice ends after ten attempts that would break the budget, once
// every candidate row has been drawn (nothing a later draw finds can change
// then), or after this many draws: with files missing or all of them within
// the budget, attempts never fail. From any seed the generator meets every
// candidate row of the table within 972 draws.
constexpr int MASCOT_DRAWS = 48 * 32;
constexpr int MASCOT_FAILURES = 10;

// The rows' frames: last - first is the number of steps a row plays, and a
// row's file holds that many frames and one more (frame 0, its first pose,
// which a step never asks for). Rows the game leaves open are ours; the
// data kit writes each file from this table.
const MascotRow rows[MASCOT_ROWS] = {
    {"fe\\bdn1_1.sqf", 1, 100, 47, 2, 0},  {"fe\\bdn2_1.sqf", 1, 90, 47, 2, 0},
    {"fe\\bdn3_1.sqf", 1, 110, 47, 2, 0},  {"fe\\bdn4_1.sqf", 1, 240, 47, 0, 0},
    {"fe\\bdn5_1.sqf", 1, 96, 47, 2, 0},   {"fe\\bdn6_1.sqf", 1, 120, 47, 2, 0},
    {"fe\\bdn7_1.sqf", 1, 36, 7, 2, 1},    {"fe\\bdn7_2.sqf", 37, 54, 8, 2, 1},
    {"fe\\bdn7_3.sqf", 55, 94, 47, 2, 1},  {"fe\\bdn8_1.sqf", 1, 104, 47, 2, 0},
    {"fe\\bdn9_1.sqf", 1, 230, 47, 1, 1},  {"fe\\bdn10_1.sqf", 1, 88, 47, 2, 0},
    {"fe\\bdn11_1.sqf", 1, 126, 47, 2, 0}, {"fe\\bdn12_1.sqf", 1, 92, 47, 2, 0},
    {"fe\\bdn13_1.sqf", 1, 30, 15, 2, 0},  {"fe\\bdn13_2.sqf", 31, 54, 16, 2, 2},
    {"fe\\bdn13_3.sqf", 55, 84, 47, 2, 2}, {"fe\\bdn14_1.sqf", 1, 112, 47, 2, 0},
    {"fe\\bdn15_1.sqf", 1, 206, 47, 0, 0}, {"fe\\bdn16_1.sqf", 1, 145, 47, 2, 1},
    {"fe\\bdn17_1.sqf", 1, 98, 47, 2, 0},  {"fe\\bdn18_1.sqf", 1, 118, 47, 2, 0},
    {"fe\\bdn19_1.sqf", 1, 102, 47, 2, 0}, {"fe\\bdn20_1.sqf", 1, 28, 24, 2, 0},
    {"fe\\bdn20_2.sqf", 29, 52, 25, 2, 2}, {"fe\\bdn20_3.sqf", 53, 80, 47, 2, 2},
    {"fe\\bdn21_1.sqf", 1, 94, 47, 2, 0},  {"fe\\bdn22_1.sqf", 1, 216, 47, 0, 0},
    {"fe\\bdn23_1.sqf", 1, 108, 47, 2, 0}, {"fe\\bdn24_1.sqf", 1, 96, 47, 2, 0},
    {"fe\\bdn25_1.sqf", 1, 32, 31, 2, 0},  {"fe\\bdn25_2.sqf", 33, 56, 32, 2, 2},
    {"fe\\bdn25_3.sqf", 57, 90, 47, 2, 2}, {"fe\\bdn26_1.sqf", 1, 100, 47, 2, 0},
    {"fe\\bdn27_1.sqf", 1, 114, 47, 2, 0}, {"fe\\bdn28_1.sqf", 1, 26, 36, 2, 0},
    {"fe\\bdn28_2.sqf", 27, 50, 37, 2, 2}, {"fe\\bdn28_3.sqf", 51, 78, 47, 2, 2},
    {"fe\\bdn29_1.sqf", 1, 106, 47, 2, 0}, {"fe\\bdn30_1.sqf", 1, 244, 47, 2, 1},
    {"fe\\bdn31_1.sqf", 1, 34, 41, 2, 0},  {"fe\\bdn31_2.sqf", 35, 58, 42, 2, 2},
    {"fe\\bdn31_3.sqf", 59, 92, 47, 2, 2}, {"fe\\bdn32_1.sqf", 1, 98, 47, 2, 0},
    {"fe\\bdn33_1.sqf", 1, 30, 45, 2, 0},  {"fe\\bdn33_2.sqf", 31, 54, 46, 2, 2},
    {"fe\\bdn33_3.sqf", 55, 86, 47, 2, 2}, {"fe\\bdn35_1.sqf", 1, 128, 47, 2, 1},
};

// The row a request starts, and whether it sets a loop counter of 5..9.
struct RequestRow {
    int8_t row;
    int8_t loops;
};
const RequestRow requestrows[] = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 1},  {9, 0},  {10, 0}, {11, 0}, {12, 0}, {13, 0},
    {14, 1}, {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 1}, {26, 0}, {27, 0}, {28, 0}, {29, 0},
    {30, 1}, {33, 0}, {34, 0}, {35, 1}, {38, 0}, {39, 0}, {47, 0}, {43, 0}, {44, 1}, {47, 0},
};   // requests 13..46 (43 is never stored)

struct MascotWork {
    int32_t row;       // MASCOT_NOROW: none
    int32_t frame;
    int32_t request;   // MASCOT_NOREQUEST: nothing asked
    uint8_t* pose;
    uint8_t* sequences[MASCOT_ROWS];
    FrameDecoder decoder;
};

MascotWork* work = nullptr;
void* leftblock = nullptr;
uint32_t accepted = 0;
uint32_t nodes = 0;
int32_t loopcounter = 0;
int32_t ballflag = 1;
uint32_t randomstate = 1;
uint32_t loadseed = 0;   // 0: the counter's, or the scene's number

bool loaded(int row)
{
    return work && row >= 0 && row < MASCOT_ROWS && work->sequences[row];
}

// The file's size, as the row's budget counts it; 0 when missing.
uint32_t tabledsize(int row)
{
    char path[GAMEPATH_SIZE];
    makegamefilepath(path, rows[row].file);
    const int32_t size = getfilesizequiet(path);
    return size > 0 ? uint32_t(size) : 0;
}

void loadrow(int row)
{
    uint8_t* file = static_cast<uint8_t*>(loadgamefile(rows[row].file, MASCOT_MEMFLAGS));
    if (!file)
        return;
    const uint32_t size = getmemsize(file);
    const uint32_t n = checkviewersequence(file, size, nodes);
    if (!n) {
        freememadr(file);
        return;
    }
    nodes = n;
    work->sequences[row] = file;
    accepted += size;
}

// Calls `visit` with the row and then each next row of its chain, each once,
// up to the first one already loaded.
template <class Visit>
void eachchainrow(int row, Visit visit)
{
    uint8_t visited[MASCOT_ROWS] = {};
    for (int r = row; r >= 0 && r < MASCOT_ROWS && !loaded(r) && !visited[r]; r = rows[r].next) {
        visited[r] = 1;
        visit(r);
    }
}

void loadrandomrows()
{
    int failures = 0, draws = 0;
    uint8_t drawn[MASCOT_ROWS] = {};
    int undrawn = 0;
    for (const MascotRow& r : rows)
        undrawn += r.loadclass == 0;
    while (failures < MASCOT_FAILURES && undrawn > 0 && draws < MASCOT_DRAWS) {
        int row = mascotrandom() % MASCOT_ROWS;
        draws++;
        while (rows[row].loadclass != 0 && draws < MASCOT_DRAWS) {
            row = mascotrandom() % MASCOT_ROWS;
            draws++;
        }
        if (rows[row].loadclass != 0)
            break;
        if (!drawn[row]) {
            drawn[row] = 1;
            undrawn--;
        }
        if (loaded(row))
            continue;
        // A drawn row comes with its chain of next rows, so the attempt
        // weighs the whole chain: the drawn row's file alone would let the
        // chain's later files carry the load past the budget.
        uint64_t chain = 0;
        eachchainrow(row, [&](int r) { chain += tabledsize(r); });
        if (accepted + chain >= MASCOT_BUDGET) {
            failures++;
            continue;
        }
        eachchainrow(row, loadrow);
    }
}

uint32_t sequencebytes(int row)
{
    return loaded(row) ? getmemsize(work->sequences[row]) : 0;
}

int32_t steps(int row)
{
    return row >= 0 && row < MASCOT_ROWS ? rows[row].last - rows[row].first : 0;
}

void startrow(int row)
{
    work->frame = 1;
    if (row == work->row)
        return;
    work->row = row;
    if (!loaded(row))
        return;
    const uint8_t* seq = work->sequences[row];
    const SqfInfo info = readsequenceinfo(seq);
    initframedecoder(&work->decoder, seq + SQF_HEADER, getmemsize(seq) - SQF_HEADER, info.frames,
                     info.nodes * SQF_NODEBYTES);
    ViewerScene* s = getviewerscene(VIEWER_MASCOT);
    s->sequence = seq;
    s->pose = work->pose;
}

// The idle row or, half the time, the little routine of row 6.
void startfallback(int row6loops, int idleloops)
{
    if (mascotrandom() % 2 == 0) {
        loopcounter = row6loops;
        startrow(6);
    } else {
        loopcounter = idleloops;
        startrow(MASCOT_IDLE);
    }
}

void startrequested()
{
    const int q = work->request;
    const RequestRow r = q >= 13 && q <= 46 ? requestrows[q - 13] : RequestRow{MASCOT_IDLE, 0};
    if (r.loops)
        loopcounter = mascotrandom() % 5 + 5;
    work->request = MASCOT_NOREQUEST;
    if (!loaded(r.row)) {
        // One draw a statement, the idle loops first: the order of a call's
        // arguments is the compiler's.
        const int idleloops = 1 + mascotrandom() % 2;
        startfallback(4 + mascotrandom() % 2, idleloops);
        return;
    }
    startrow(r.row);
}

bool middlerow(int row)
{
    return row == 7 || row == 15 || row == 24 || row == 31 || row == 36 || row == 41 || row == 45;
}

void step()
{
    const int r = work->row;
    int32_t& f = work->frame;
    const int32_t last = steps(r);
    if (r >= MASCOT_NOROW || r < 0) {
        startrow(MASCOT_IDLE);
    } else if (middlerow(r)) {
        if (f < last) {
            f++;
        } else if (loopcounter > 0) {
            loopcounter--;
            startrow(r);
        } else {
            startrow(rows[r].next);
        }
    } else if (r == MASCOT_IDLE || r == 8 || r == 42 || r == 46) {
        if (f < last) {
            f++;
        } else if (r == MASCOT_IDLE && loopcounter > 0) {
            loopcounter--;
            startrow(r);
        } else {
            startrequested();
        }
    } else {
        if (rows[r].kind == 1)
            ballflag = 1;
        if (f < last) {
            f++;
        } else {
            if (rows[r].kind == 0)
                ballflag = 0;
            if (rows[r].next == MASCOT_IDLE) {
                const int idleloops = 1 + mascotrandom() % 2;   // first, as above
                startfallback(3 + mascotrandom() % 3, idleloops);
            } else {
                startrow(rows[r].next);
            }
        }
    }
    if (loaded(work->row) && work->pose) {
        const FrameDecoder& d = work->decoder;
        if (decodeframe(&work->decoder, uint32_t(work->frame) % d.framecount, work->pose))
            work->frame = steps(work->row);   // a damaged frame ends the row
    }
}

void request(int command)
{
    const bool idle = work->row == MASCOT_IDLE;
    if (ballflag) {
        if (command == 21 || command == 22 || command == 30 || command == 42)
            return;
        if (command == MASCOT_NOREQUEST)
            work->request = MASCOT_NOREQUEST;
        else if (idle)
            work->request = command;
        return;
    }
    static const int withoutball[] = {13, 14, 15, 18, 21, 22, 23, 24, 25, 26, 30, 42};
    for (int c : withoutball)
        if (c == command) {
            if (idle)
                work->request = command;
            return;
        }
    work->request = MASCOT_NOREQUEST;
}

void load(int scene)
{
    seedmascotrandom(loadseed ? loadseed : cpuhastsc ? uint32_t(os::readtsc()) : uint32_t(scene));
    accepted = 0;
    nodes = 0;
    work = static_cast<MascotWork*>(reservememadr("BOLDAN_W", sizeof(MascotWork), MASCOT_MEMFLAGS));
    if (work) {
        std::memset(work, 0, sizeof *work);
        work->row = MASCOT_NOROW;
        work->frame = 0;
        work->request = MASCOT_NOREQUEST;
        for (int r = 0; r < MASCOT_ROWS; r++)
            if (rows[r].loadclass == 1)
                loadrow(r);
        loadrandomrows();
        if (nodes)
            work->pose = static_cast<uint8_t*>(reservememadr("BOLDAN_F", int32_t(nodes * SQF_NODEBYTES), MASCOT_MEMFLAGS));
        if (work->pose)
            std::memset(work->pose, 0, nodes * SQF_NODEBYTES);
    }
    ViewerScene* s = getviewerscene(scene);
    s->handlerdata = work;
    s->sequence = nullptr;
    s->pose = nullptr;
    // The sequences and this block hold the budget between them.
    if (accepted < MASCOT_BUDGET && !leftblock)
        leftblock = reservememadr("BDNLFT", int32_t(MASCOT_BUDGET - accepted), MASCOT_MEMFLAGS);
    setviewerenabled(1);
    if (work)
        step();
}

void release()
{
    if (work) {
        for (uint8_t*& seq : work->sequences)
            if (seq) {
                freememadr(seq);
                seq = nullptr;
            }
        if (work->pose)
            freememadr(work->pose);
        freememadr(work);
        work = nullptr;
    }
    if (leftblock) {
        freememadr(leftblock);
        leftblock = nullptr;
    }
    accepted = 0;
    nodes = 0;
    ViewerScene* s = getviewerscene(VIEWER_MASCOT);
    s->handlerdata = nullptr;
    s->sequence = nullptr;
    s->pose = nullptr;
}

}  // namespace

const MascotRow* getmascotrow(int row)
{
    return row >= 0 && row < MASCOT_ROWS ? &rows[row] : nullptr;
}

void mascothandler(int scene, void*, int command)
{
    if (command == 0) {
        if (!work)
            load(scene);
        return;
    }
    if (command == 1) {
        release();
        return;
    }
    if (!work)
        return;
    if (command == 2)
        step();
    else if ((command >= 13 && command <= 42) || (command >= 44 && command <= 46))
        request(command);
}

int mascothasrow(int row)
{
    return loaded(row) ? 1 : 0;
}

MascotState getmascotstate()
{
    MascotState s{MASCOT_NOROW, 0, MASCOT_NOREQUEST, loopcounter, ballflag};
    if (work) {
        s.row = work->row;
        s.frame = work->frame;
        s.request = work->request;
    }
    return s;
}

void setmascotballflag(int flag)
{
    ballflag = flag;
}

void setmascotloopcounter(int count)
{
    loopcounter = count;
}

uint32_t getmascotsequencebytes()
{
    uint32_t total = 0;
    for (int r = 0; r < MASCOT_ROWS; r++)
        total += sequencebytes(r);
    return total;
}

uint32_t getmascotleftbytes()
{
    return leftblock ? getmemsize(leftblock) : 0;
}

void seedmascotrandom(uint32_t seed)
{
    randomstate = seed;
}

void setmascotloadseed(uint32_t seed)
{
    loadseed = seed;
}

int mascotrandom()
{
    randomstate = randomstate * 214013u + 2531011u;
    return int(randomstate >> 16 & 0x7FFF);
}
