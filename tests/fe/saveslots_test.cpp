// Saved games: a tournament saved into a slot and loaded back, the user
// database image read by kind, damaged slot files refused with nothing
// changed, and a save that fails half-way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "db/samplefuzz.h"
#include "fe/screens/saveslots.h"
#include "fetest.h"
#include "lib/core/bytes.h"
#include "lib/io/pack.h"
#include "os/files.h"

namespace slotstest {

using Bytes = std::vector<uint8_t>;
constexpr int HUMAN = 65;

// The current fixture may be null, so it is tested before its fields. A paused competition does
// not count, even when a human fixture is up.
bool athumanfixture(Competition* c)
{
    CompGroup* g;
    const Fixture* f = tourcurrentfixture(c, &g);
    return !c->paused && !c->finished && f && f->human && !f->played;
}

// On to the next human fixture, as the hub's "continue" does.
void advancetohuman(Competition* c)
{
    // The pause is cleared before each step because athumanfixture is false while it is set. The
    // limit of 200 steps ends the loop if no human fixture comes up; the caller is not told.
    for (int i = 0; i < 200 && !athumanfixture(c) && !c->finished; i++) {
        c->paused = 0;
        touradvance(c);
    }
}

// The order matters: the state is packed before the result is recorded and loaded before it is
// applied. tourapplyresult is handed no score, so it depends on the tourrecordresult call. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void playhuman(Competition* c, int home, int away)
{
    static const TourPlayerResult none[2][20] = {};
    ASSERT_TRUE(tourpreparematch(c));
    ASSERT_TRUE(tourpackstate(c));
    ASSERT_TRUE(tourrecordresult(c, home, away));
    ASSERT_EQ(tourloadstate(c), 1);
    tourapplyresult(c, none);
}

// Every test starts from the same day: one human fixture played 2-1, the next one waiting, and
// edits in two of the user lists. The competition and its block are members, so they live until
// after TearDown.
struct Slots : fetest::Tree {
    std::unique_ptr<Competition> comp = std::make_unique<Competition>();
    std::unique_ptr<CompSaveBlock> block = std::make_unique<CompSaveBlock>();
    std::string user;

    void SetUp() override
    {
        // The base comes first, since the user directory is made under its root.
        fetest::Tree::SetUp();
        user = root.dir("Install/user");
        ASSERT_TRUE(fuzzattachsample());
        dbclearedits();
        dbresetstats();
        os::failwriteafter(-1);
        uint32_t words[6];
        const int human = HUMAN;
        tournewtournament(comp.get(), block.get(), 9, &human, 1, words);
        advancetohuman(comp.get());
        playhuman(comp.get(), 2, 1);
        advancetohuman(comp.get());
        makeedits();
    }
    void TearDown() override
    {
        // AHalfWrittenSaveKeepsTheOldSlot leaves its write limit on, so it is taken off here
        // before the next test writes.
        os::failwriteafter(-1);
        dbclearedits();
        // The next test of the process makes a database of its own.
        dbfreeall();
        dbfreestats();
        fetest::Tree::TearDown();
    }
    // A team renamed and a squad kept: the team-edit and team-management lists.
    static void makeedits()
    {
        // The whole record is read and stored back with only the name changed, so the team's other
        // fields keep their values.
        TeamInfo t;
        ASSERT_TRUE(dbgetteam(&t, 26));
        std::strcpy(t.fullname, "Renamed Side");
        dbstoreteam(&t, 26);
        SquadRecord s{};
        ASSERT_TRUE(dbbuildmatchsquad(&s, 65, 0, 0));
        dbstoresquad(&s, 65, 0);
    }
    std::string slotpath(int slot) const
    {
        // Slot 3 gives SLOT03.SAV, ten characters and the ending zero, which fits the 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "SLOT%02d.SAV", slot);
        return user + "/" + name;
    }
    Bytes readslot(int slot) const
    {
        const std::string s = readhostfile(slotpath(slot));
        return Bytes(s.begin(), s.end());
    }
    void writeslot(int slot, const Bytes& b) const
    {
        // Opening with "wb" empties the file first, so a shorter damaged image leaves no tail of
        // the good one behind it.
        std::FILE* f = std::fopen(slotpath(slot).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    std::set<std::string> userfiles() const
    {
        // A set makes the comparison independent of the order in which the directory lists its
        // files.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(user))
            names.insert(e.path().filename().string());
        return names;
    }
};

// Raw bytes of the competition and its block, for showing that a refused load touched nothing.
// They take in pointers and padding, so compare only snapshots of the same object. The edit lists
// are compared by length alone.
struct Snapshot {
    Bytes comp, block;
    int lists[4];
    explicit Snapshot(const Competition* c)
        : comp(reinterpret_cast<const uint8_t*>(c), reinterpret_cast<const uint8_t*>(c) + sizeof *c),
          block(reinterpret_cast<const uint8_t*>(c->saveblock),
                reinterpret_cast<const uint8_t*>(c->saveblock) + sizeof(CompSaveBlock))
    {
        const int numbers[4] = {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS};
        for (int i = 0; i < 4; i++)
            lists[i] = dblist(numbers[i])->length;
    }
    bool operator==(const Snapshot& o) const
    {
        return comp == o.comp && block == o.block && std::memcmp(lists, o.lists, sizeof lists) == 0;
    }
};

// What a player sees of the competition: every table, the fixture to play
// and the draw's counters.
struct View {
    // Chosen values instead of the whole object, so two views can be equal after a save and load
    // even if other bytes of the competition differ.
    Bytes tables;
    int currentfixture, currentgroup, phase, advancecounter, drawcount, randomdraws, shuffles, processed;
    explicit View(const Competition* c)
    {
        const CompStage& s = c->stage0;
        for (const CompGroup& g : s.groups) {
            // The rows are appended group after group, so a row that moves to another group also
            // makes the views differ.
            const auto* p = reinterpret_cast<const uint8_t*>(g.rows);
            tables.insert(tables.end(), p, p + sizeof g.rows);
        }
        currentfixture = s.currentfixture;
        currentgroup = s.currentgroup;
        phase = s.phasecounter;
        advancecounter = c->advancecounter;
        drawcount = c->drawcount;
        randomdraws = c->randomdrawcount;
        shuffles = c->shufflecount;
        processed = c->fixturesprocessed;
    }
    bool operator==(const View&) const = default;
};

TEST_F(Slots, SlotThreeRoundTripsTheCompetitionAndTheEdits)
{
    const View saved(comp.get());
    const int teammng = dblist(DB_TEAMMNG)->length, teamedits = dblist(DB_TEAMEDITS)->length;
    // Lists with something in them are needed here, or the length checks after the load could pass
    // with 0 against 0.
    ASSERT_GT(teammng, 0);
    ASSERT_GT(teamedits, 0);
    ASSERT_EQ(savegameslot(comp.get(), 3, "03"), 1);
    ASSERT_TRUE(std::filesystem::exists(slotpath(3)));
    const SaveSlotEntry& e = getslottable()[3];
    EXPECT_EQ(e.used, 1u);
    EXPECT_STREQ(e.name, "03");
    EXPECT_EQ(e.kind, uint32_t(COMP_TOURNAMENT));
    EXPECT_EQ(e.format, 2u);
    CompGroup* g;
    const Fixture* f = tourcurrentfixture(comp.get(), &g);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e.hometeam, f->hometeam);
    EXPECT_EQ(e.awayteam, f->awayteam);
    EXPECT_EQ(slotexists(3), 1);
    EXPECT_EQ(slotexists(4), 0);

    // Play on and lose the edits; the load brings back the saved day.
    playhuman(comp.get(), 0, 3);
    advancetohuman(comp.get());
    // The day must really have moved on, or the equal views after the load would prove nothing.
    ASSERT_FALSE(View(comp.get()) == saved);
    dbclearedits();
    ASSERT_EQ(loadgameslot(comp.get(), 3), 1);
    EXPECT_TRUE(View(comp.get()) == saved);
    EXPECT_EQ(dblist(DB_TEAMMNG)->length, teammng);
    EXPECT_EQ(dblist(DB_TEAMEDITS)->length, teamedits);
    TeamInfo t;
    ASSERT_TRUE(dbgetteam(&t, 26));
    EXPECT_STREQ(t.fullname, "Renamed Side");
}

TEST_F(Slots, AnImageOfAllKindsReadWithOneKindReadsOnlyThatList)
{
    // The image is built while both lists hold edits, so the empty team-edit list at the end comes
    // from the kind asked for and not from the image.
    const Bytes image = builduserdbimage(DB_USER_ALL);
    const int teammng = dblist(DB_TEAMMNG)->length;
    dbclearedits();
    ASSERT_EQ(loaduserdbimage(image.data(), image.size(), DB_USER_TEAMMNG), 1);
    EXPECT_EQ(dblist(DB_TEAMMNG)->length, teammng);
    EXPECT_EQ(dblist(DB_TEAMEDITS)->length, 0);
}

// A damaged slot is refused whole: the competition, its block and every
// edit list stay as they were, and the slot shows unused.
TEST_F(Slots, DamagedSlotFilesAreRefusedWithNothingChanged)
{
    ASSERT_EQ(savegameslot(comp.get(), 3, "03"), 1);
    const Bytes good = readslot(3);
    // The packed size in the header tells where the state ends and the image begins: with 1000,
    // the image starts 1000 bytes after the header.
    const uint32_t packed = readle32(good.data() + SLOTH_PACKEDSIZE);
    const Bytes state(good.begin() + SAVESLOT_HEADERSIZE, good.begin() + SAVESLOT_HEADERSIZE + packed);
    const Bytes image(good.begin() + SAVESLOT_HEADERSIZE + packed, good.end());
    // The file of a header and two parts, its sizes made to agree.
    auto assemble = [&](Bytes header, const Bytes& s, const Bytes& i) {
        // The header is a copy, so the caller's stays good. With all three sizes agreeing, a
        // refusal must come from the damaged part itself.
        writele32(header.data() + SLOTH_PACKEDSIZE, uint32_t(s.size()));
        writele32(header.data() + SLOTH_IMAGESIZE, uint32_t(i.size()));
        writele32(header.data() + SLOTH_TOTAL, uint32_t(SAVESLOT_HEADERSIZE + s.size() + i.size()));
        header.insert(header.end(), s.begin(), s.end());
        header.insert(header.end(), i.begin(), i.end());
        return header;
    };
    auto pack = [](const Bytes& raw) {
        // The first call, without an output buffer, gives the size to reserve; the second writes
        // the packed bytes.
        Bytes out(lzpack(raw.data(), uint32_t(raw.size()), nullptr, 0));
        lzpack(raw.data(), uint32_t(raw.size()), out.data(), 1);
        return out;
    };
    Bytes rawstate(static_cast<size_t>(tourstatesize()));
    ASSERT_EQ(unpackbounded(state.data(), state.size(), rawstate.data(), rawstate.size(), 0), rawstate.size());
    const Bytes header(good.begin(), good.begin() + SAVESLOT_HEADERSIZE);

    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"truncated", Bytes(good.begin(), good.end() - 10)});
    Bytes b = good;
    b[2] = 'X';
    cases.push_back({"signature", b});
    b = good;
    writele32(b.data() + SLOTH_VERSION, 0x10001);
    cases.push_back({"version", b});
    b = good;
    writele32(b.data() + SLOTH_HEADERSIZE, 77);
    cases.push_back({"header size", b});
    b = good;
    writele32(b.data() + SLOTH_TOTAL, uint32_t(good.size() + 1));
    cases.push_back({"total disagrees", b});
    b = good;
    // Total and image size stay as they were, so the parts add up to one byte less than the total.
    writele32(b.data() + SLOTH_PACKEDSIZE, packed - 1);
    cases.push_back({"parts disagree", b});
    // The state is packed again after losing 4 bytes, so it unpacks properly but to the wrong
    // size.
    cases.push_back({"unpacked size", assemble(header, pack(Bytes(rawstate.begin(), rawstate.end() - 4)), image)});
    Bytes badstate = rawstate;
    badstate[offsetof(CompSaveBlock, kind)] = 99;
    cases.push_back({"damaged state", assemble(header, pack(badstate), image)});
    // An image whose first list claims more bytes than the image holds.
    PackHeader ph;
    ASSERT_TRUE(readpackheader(image.data(), image.size(), &ph));
    Bytes rawimage(ph.size);
    ASSERT_EQ(unpackbounded(image.data(), image.size(), rawimage.data(), rawimage.size(), 0), ph.size);
    writele32(rawimage.data() + 16, readle32(rawimage.data() + 16) + 4);
    cases.push_back({"damaged image", assemble(header, state, pack(rawimage))});
    cases.push_back({"image not packed", assemble(header, state, Bytes(64, 7))});
    b = good;
    std::memset(b.data() + SLOTH_NAME, 'A', SAVESLOT_NAMESIZE);
    cases.push_back({"unterminated name", b});

    advancetohuman(comp.get());
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The check returns null for a good file and something else for a refused one. It is asked
        // first by itself, then the load is tried on the same bytes.
        EXPECT_NE(checkslotfile(bytes.data(), bytes.size()), nullptr);
        writeslot(3, bytes);
        const Snapshot before(comp.get());
        EXPECT_EQ(loadgameslot(comp.get(), 3), 0);
        EXPECT_TRUE(Snapshot(comp.get()) == before);
        // The header is read again from the damaged file, since the good save had marked this slot
        // used.
        readslotheaders(3);
        EXPECT_EQ(getslottable()[3].used, 0u);
    }
    // The undamaged bytes still pass, so the refusals above come from the changes made to them.
    EXPECT_EQ(checkslotfile(good.data(), good.size()), nullptr);
}

// A save that fails half-way keeps the old slot loadable and leaves no
// stray file; the failure is reported.
TEST_F(Slots, AHalfWrittenSaveKeepsTheOldSlot)
{
    ASSERT_EQ(savegameslot(comp.get(), 3, "03"), 1);
    const Bytes old = readslot(3);
    const View saved(comp.get());
    playhuman(comp.get(), 1, 1);
    advancetohuman(comp.get());
    os::failwriteafter(200);
    EXPECT_EQ(savegameslot(comp.get(), 3, "03"), 0);
    EXPECT_EQ(readslot(3), old);
    // The exact set of names shows a leftover temporary file as well as a lost slot.
    EXPECT_EQ(userfiles(), std::set<std::string>{"SLOT03.SAV"});
    EXPECT_EQ(getslottable()[3].used, 1u);
    ASSERT_EQ(loadgameslot(comp.get(), 3), 1);
    EXPECT_TRUE(View(comp.get()) == saved);
}

TEST_F(Slots, TheHeadersOfAllSlotsAreRead)
{
    ASSERT_EQ(savegameslot(comp.get(), 0, "00"), 1);
    ASSERT_EQ(savegameslot(comp.get(), 19, "19"), 1);
    // Forty bytes of 1 make a file that exists but is no save, so slot 7 must show unused like the
    // slots without a file.
    writeslot(7, Bytes(40, 1));
    readslotheaders(-1);
    for (int i = 0; i < SAVESLOT_COUNT; i++)
        EXPECT_EQ(getslottable()[i].used, i == 0 || i == 19 ? 1u : 0u) << "slot " << i;
    EXPECT_STREQ(getslottable()[19].name, "19");
    // Both loads return 0: slot 7 has a bad file and slot 5 has none.
    EXPECT_EQ(loadgameslot(comp.get(), 7), 0);
    EXPECT_EQ(loadgameslot(comp.get(), 5), 0);
}

}  // namespace slotstest
