// The competition record's limits, the save block's bytes and checks, and a
// competition rebuilt from its save block after every step a draw can take.
#include <functional>
#include <string>

#include "comptest.h"

namespace {

// Checks a competition record at its limits and the save block that carries a draw. The first
// tests fill the record's lists until they refuse and look teams up in them. goodblock then
// supplies a valid block that is written to bytes and read back, and spoiled one field at a time
// to see it refused. packandrebuild joins these pieces, taking a live competition through block
// and bytes into a second one, which must match it after the draw and after each shuffle or
// redraw.
std::unique_ptr<Competition> cleared()
{
    auto c = std::make_unique<Competition>();
    std::memset(c.get(), 0xAB, sizeof(Competition));  // whatever was there before
    std::memset(c.get(), 0, sizeof(Competition));
    return c;
}

TEST(CompRecord, OnlyStageZeroExists)
{
    auto c = cleared();
    // The second round wipes the record that the first one set up, so tourgetstage has to fill in
    // the back pointer and the stage count again from zeroes.
    for (int round = 0; round < 2; round++) {
        std::memset(c.get(), 0, sizeof(Competition));
        CompStage* s = tourgetstage(c.get(), 0);
        ASSERT_EQ(s, &c->stage0);
        EXPECT_EQ(s->competition, c.get());
        EXPECT_EQ(c->stagecount, 1);
    }
    EXPECT_EQ(tourgetstage(c.get(), 1), nullptr);
    EXPECT_EQ(tourgetstage(c.get(), -1), nullptr);
    EXPECT_EQ(tourgetstage(nullptr, 0), nullptr);
    // The refused calls above must not have raised the count.
    EXPECT_EQ(c->stagecount, 1);
}

TEST(CompRecord, ListsStopWhenFull)
{
    auto c = cleared();
    CompStage* s = tourgetstage(c.get(), 0);
    for (int i = 0; i < COMP_HUMANS; i++)
        ASSERT_EQ(tourpushteam(s, 100 + i), 1);
    // A push on a full list returns 0 and leaves the count at its limit; the same holds for the
    // entrants and entries below.
    EXPECT_EQ(tourpushteam(s, 999), 0);
    EXPECT_EQ(s->humancount, COMP_HUMANS);
    for (int i = 0; i < COMP_MAXCHOSEN; i++)
        ASSERT_EQ(tourpushentrant(s, 200 + i), 1);
    EXPECT_EQ(tourpushentrant(s, 999), 0);
    EXPECT_EQ(s->entrantcount, COMP_MAXCHOSEN);
    for (int i = 0; i < COMP_ENTRIES; i++)
        ASSERT_EQ(touraddentry(c.get(), 300 + i, 0), 1);
    EXPECT_EQ(touraddentry(c.get(), 999, 0), 0);
    EXPECT_EQ(c->entrycount, COMP_ENTRIES);
    // The entrant after the list and the entry after the table are untouched.
    EXPECT_EQ(s->entrants[COMP_MAXCHOSEN], 0);

    // Starts at -1 so that a search which never writes the index shows up. Teams were pushed as
    // 100 + i, so 105 sits at 5; a miss leaves the list's count in the index, here COMP_HUMANS.
    int index = -1;
    EXPECT_EQ(tourfindteam(s, 105, &index), 1);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(tourfindteam(s, 999, &index), 0);
    EXPECT_EQ(index, COMP_HUMANS);
    // The elimination flags run parallel to the human list: slot 5 belongs to team 105, so 104
    // still reports 0, and so does 999, which is not listed.
    s->eliminated[5] = 1;
    EXPECT_EQ(tourgetteamstage(c.get(), 105), 1);
    EXPECT_EQ(tourgetteamstage(c.get(), 104), 0);
    EXPECT_EQ(tourgetteamstage(c.get(), 999), 0);

    tourreplaceentry(c.get(), 999, 5);  // absent: nothing
    // Entries were added as 300 + i, so 310 is the one at index 10.
    tourreplaceentry(c.get(), 310, 5);
    EXPECT_EQ(c->entries[10].team, 5);
}

TEST(CompRecord, PairValueWritesTheLink)
{
    Fixture a{}, b{};
    a.link = &b;
    setpairvalue(&a, 1);
    EXPECT_EQ(a.human, 1);
    EXPECT_EQ(b.human, 1);
    // A fixture without a link has only its own value set; the null link must not be followed.
    Fixture alone{};
    setpairvalue(&alone, 1);
    EXPECT_EQ(alone.human, 1);
}

// A block with something in every field the check reads.
std::unique_ptr<CompSaveBlock> goodblock()
{
    auto b = std::make_unique<CompSaveBlock>();
    tourclearsaveblock(b.get());
    // Gives 7, 1007, 2007 up to 5007: all different, so swapped words would show, and all within
    // the 16 bits the check allows.
    for (int i = 0; i < 6; i++)
        b->seed[i] = uint32_t(1000 * i + 7);
    b->kind = COMP_TOURNAMENT;
    b->humancount = 2;
    b->humans[0] = 59;
    b->humans[1] = 1003;
    b->entrantcount = 1;
    b->entrants[0] = 31;
    b->shufflecount = 3;
    b->randomdrawcount = 1;
    b->advancecounter = 12;
    b->resultcount = 2;
    b->results[1][0] = 4;
    b->actioncount = 3;
    b->actions[2] = COMP_ACTION_STORED;
    b->humanflags[1][199] = 1;
    // The last byte that is saved, so a copy that stops one short loses it.
    b->stats[COMP_STATSCAPACITY - 1] = 0x5A;
    b->statsinitialised = 1;
    return b;
}

TEST(CompSaveBlock, BytesRoundTrip)
{
    auto b = goodblock();
    // The ten spare bytes hold 0xEE to show that the writer stops at COMP_SAVEDBYTES even when the
    // buffer is longer.
    std::vector<uint8_t> bytes(COMP_SAVEDBYTES + 10, 0xEE);
    EXPECT_EQ(tourwritesaveblock(b.get(), bytes.data(), COMP_SAVEDBYTES - 1), 0u);
    ASSERT_EQ(tourwritesaveblock(b.get(), bytes.data(), uint32_t(bytes.size())), COMP_SAVEDBYTES);
    EXPECT_EQ(bytes[COMP_SAVEDBYTES], 0xEE);
    // Fields sit where the format puts them, little-endian.
    EXPECT_EQ(bytes[56], 7);
    // The second seed word is 1007, or 0x03EF, so its low byte comes first at 60 and 0x03 follows
    // at 61.
    EXPECT_EQ(bytes[60], 0xEF);  // 1007
    EXPECT_EQ(bytes[61], 0x03);
    EXPECT_EQ(bytes[83], COMP_TOURNAMENT);
    EXPECT_EQ(bytes[86], 0xEB);  // 1003
    EXPECT_EQ(bytes[342], 3);
    EXPECT_EQ(bytes[348], 1);
    EXPECT_EQ(bytes[360], 4);
    EXPECT_EQ(bytes[1930], COMP_ACTION_STORED);
    // The flags start at 2737 with 200 to a team, so this is the last flag of the second human
    // team, humanflags[1][199].
    EXPECT_EQ(bytes[2737 + 200 + 199], 1);
    EXPECT_EQ(bytes[COMP_SAVEDBYTES - 1], 0x5A);
    EXPECT_EQ(tourstatesize(), 18076);

    auto back = std::make_unique<CompSaveBlock>();
    // Filled with 0x77 so that a byte the reader fails to set cannot pass for a cleared one.
    std::memset(back.get(), 0x77, sizeof(CompSaveBlock));
    ASSERT_EQ(tourreadsaveblock(back.get(), bytes.data(), COMP_SAVEDBYTES), 1);
    EXPECT_EQ(std::memcmp(back.get(), b.get(), COMP_SAVEDBYTES), 0);
    EXPECT_EQ(back->stats[sizeof back->stats - 1], 0);  // beyond the saved part: cleared
}

TEST(CompSaveBlock, DamagedBlocksAreRefused)
{
    // Each case spoils a single field of an otherwise valid block, so a refusal can only come from
    // the check on that field.
    const struct {
        const char* what;
        std::function<void(CompSaveBlock&)> spoil;
    } cases[] = {
        {"statistics offset", [](CompSaveBlock& b) { b.statsoffset = 4; }},
        {"seed beyond 16 bits", [](CompSaveBlock& b) { b.seed[3] = 0x10000; }},
        {"kind", [](CompSaveBlock& b) { b.kind = 7; }},
        {"kind past the classics", [](CompSaveBlock& b) { b.kind = 20; }},
        {"too many human teams", [](CompSaveBlock& b) { b.humancount = 33; }},
        {"too many entrants", [](CompSaveBlock& b) { b.entrantcount = 33; }},
        {"team id 0", [](CompSaveBlock& b) { b.humans[1] = 0; }},
        {"team id too large", [](CompSaveBlock& b) { b.entrants[0] = 4000; }},
        {"second stage", [](CompSaveBlock& b) { b.humanstages[0] = 1; }},
        {"results past the area", [](CompSaveBlock& b) { b.resultcount = COMP_SAVERESULTS + 1; }},
        {"actions past the area", [](CompSaveBlock& b) { b.actioncount = 0xFFFF; }},
        {"unknown action", [](CompSaveBlock& b) { b.actions[0] = 3; }},
        {"statistics flag", [](CompSaveBlock& b) { b.statsinitialised = 2; }},
        {"human flag", [](CompSaveBlock& b) { b.humanflags[6][0] = 9; }},
    };
    for (const auto& c : cases) {
        auto b = goodblock();
        c.spoil(*b);
        std::vector<uint8_t> bytes(COMP_SAVEDBYTES);
        // Writing does not check the contents: a damaged block still comes out at full length, and
        // the refusal is left to the reader.
        ASSERT_EQ(tourwritesaveblock(b.get(), bytes.data(), uint32_t(bytes.size())), COMP_SAVEDBYTES);
        auto out = goodblock();
        // A marker that differs from goodblock's 12: a refused read must leave the caller's block
        // as it was.
        out->advancecounter = 4321;
        EXPECT_EQ(tourreadsaveblock(out.get(), bytes.data(), uint32_t(bytes.size())), 0) << c.what;
        EXPECT_EQ(out->advancecounter, 4321) << c.what;
        auto comp = cleared();
        // The restore has to refuse the damaged block by itself too, as it is handed the struct
        // here without passing through tourreadsaveblock.
        EXPECT_EQ(tourrestoredraw(comp.get(), b.get()), 0) << c.what;
    }
    // An action past the log's length is not looked at.
    auto b = goodblock();
    // The log holds three actions, so this is index 3, the first one past it.
    b->actions[b->actioncount] = 9;
    EXPECT_EQ(tourchecksaveblock(b.get()), 1);
    // Short input.
    std::vector<uint8_t> bytes(COMP_SAVEDBYTES);
    // The bytes are valid, so only the length or the null pointer can cause the refusals below.
    ASSERT_EQ(tourwritesaveblock(goodblock().get(), bytes.data(), uint32_t(bytes.size())), COMP_SAVEDBYTES);
    auto out = goodblock();
    EXPECT_EQ(tourreadsaveblock(out.get(), bytes.data(), COMP_SAVEDBYTES - 1), 0);
    EXPECT_EQ(tourreadsaveblock(out.get(), nullptr, COMP_SAVEDBYTES), 0);
}

// Packs the live competition, carries the block through its saved bytes and
// rebuilds another competition from it.
void packandrebuild(const Competition* live, Competition* other, const std::string& step)
{
    auto block = std::make_unique<CompSaveBlock>();
    tourclearsaveblock(block.get());
    tourpackdraw(live, block.get());
    std::vector<uint8_t> bytes(COMP_SAVEDBYTES);
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // step.
    ASSERT_EQ(tourwritesaveblock(block.get(), bytes.data(), uint32_t(bytes.size())), COMP_SAVEDBYTES);
    auto back = std::make_unique<CompSaveBlock>();
    ASSERT_EQ(tourreadsaveblock(back.get(), bytes.data(), uint32_t(bytes.size())), 1) << step;
    rebuildcompetition(other, back.get());
    SCOPED_TRACE(step);
    expectsamecompetition(*live, *other);
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    // The team list is the rebuilt one's; it must list the live groups.
    std::vector<int> want;
    // The order counts as well: group by group, four teams each, 32 ids in all.
    for (int g = 0; g < 8; g++)
        for (int k = 0; k < 4; k++)
            want.push_back(live->stage0.groups[g].teams[k]);
    EXPECT_EQ(std::vector<int>(ids, ids + n), want) << step;
}

TEST_F(CompTest, RebuiltFromTheSaveBlockAfterEveryStep)
{
    const struct {
        const char* steps;  // S pot shuffle, R random draw
        std::vector<int> humans;
        std::vector<int> entrants;
    } cases[] = {
        {"", {}, {}},
        {"SS", {59}, {}},
        {"R", {31}, {}},
        {"RSS", {87, 29}, {EXTRA4B}},
        {"SRS", {59}, {31}},  // a shuffle before a random draw
        {"RSRSR", {}, {1003, 36}},
    };
    for (const auto& c : cases) {
        // live is reused by all the cases, so the previous case's teams and counters have to go
        // first.
        std::memset(live.get(), 0, sizeof(Competition));
        live->kind = COMP_TOURNAMENT;
        // The same seed for every case gives each the same six words, so the cases differ only in
        // their chosen teams and steps.
        seedgamerandom(11);
        uint32_t words[6];
        for (uint32_t& w : words)
            w = uint32_t(gamerandom());
        tourseed(live.get(), words);
        CompStage* s = tourgetstage(live.get(), 0);
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        // Chosen teams go in after the script has run and before the draw that places them; the
        // fixtures are then made from the drawn groups.
        for (int h : c.humans)
            tourpushteam(s, h);
        for (int e : c.entrants)
            tourpushentrant(s, e);
        tourdraw(s);
        tourmakefixtures(s);
        tourmarkhumanfixtures(s);
        tourgetallteams(live.get());
        std::string done = "draw";
        // Checks the bare draw first, which is all that the case without steps covers.
        packandrebuild(live.get(), other.get(), done);
        for (const char* p = c.steps; *p; p++) {
            if (*p == 'S')
                tourshufflepots(live.get());
            else
                tourrandomdraw(live.get());
            done += *p;
            // other still holds the previous step's rebuild here, so nothing of it may survive
            // into this one. For "RSS" the second label reads "RSS after drawRS".
            packandrebuild(live.get(), other.get(), std::string(c.steps) + " after " + done);
        }
    }
}

// Shuffles before a random draw count for nothing: the draw comes out as if
// they had never been made, and they are forgotten.
TEST_F(CompTest, ShufflesBeforeARandomDrawAreForgotten)
{
    create(live.get(), 4, {59});
    tourshufflepots(live.get());
    tourshufflepots(live.get());
    tourrandomdraw(live.get());
    // The random draw sets the shuffle count back to 0, so a rebuild has only the random draw to
    // repeat.
    EXPECT_EQ(live->shufflecount, 0);
    EXPECT_EQ(live->randomdrawcount, 1);
    // Created with the same arguments as live, so the two shuffles are the only difference between
    // the competitions.
    create(other.get(), 4, {59});
    tourrandomdraw(other.get());
    expectsamecompetition(*live, *other);
}

}  // namespace
