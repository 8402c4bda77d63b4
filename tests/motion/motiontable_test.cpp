// Motion tables, the name hash, binding archives and the state pool.
#include "motion/motion.h"

#include <gtest/gtest.h>

#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "motionfixture.h"

namespace {

using MotionTable = MotionLib;

// Packs named byte blocks into one archive image in memory. The checks use EXPECT because ASSERT
// needs a function that returns void, so a failed build is reported and the test goes on with
// whatever the image holds.
Bytes archiveof(const std::vector<std::pair<std::string, Bytes>>& entries, int kind = BIGFILE_BIGF)
{
    std::vector<BigWriteEntry> list;
    for (const auto& [name, data] : entries)
        list.push_back({name, data});
    Bytes image;
    EXPECT_TRUE(buildbigfile(kind, list, image));
    return image;
}

TEST_F(MotionTable, FindIsCaseInsensitiveOverTenCharacters)
{
    table = maketable({"AAAAAA", "ULSJGA5", "FRONTE", "WALK_F"});
    ASSERT_EQ(motaddtable(table.data()), 4);
    // The misses sit close to real names, one character shorter or longer, so a prefix match would
    // be caught. An empty name finds nothing.
    const struct {
        const char* name;
        int index;   // -1: not found
    } cases[] = {
        {"AAAAAA", 0}, {"aaaaaa", 0}, {"AaAaAa", 0}, {"ulsjga5", 1}, {"Fronte", 2}, {"walk_f", 3},
        {"AAAAA", -1}, {"AAAAAAA", -1}, {"", -1}, {"WALK_", -1}, {"WALK_FX", -1},
    };
    for (const auto& c : cases) {
        const MotionEntry* e = motfind(c.name);
        if (c.index < 0) {
            EXPECT_EQ(e, nullptr) << c.name;
        } else {
            ASSERT_NE(e, nullptr) << c.name;
            // The address is compared, not just the contents: a lookup hands back the entry in the
            // caller's own table, so that table must stay in place while it is registered.
            EXPECT_EQ(e, &table[size_t(c.index)]) << c.name;
            EXPECT_EQ(e->index, c.index);
        }
    }
    EXPECT_EQ(motgetentry(3), &table[3]);
    // Replays name motions by index and come from disk.
    EXPECT_EQ(motgetentry(4), nullptr);
    // With four entries the valid indexes are 0 to 3. Anything outside gives null instead of
    // reading past the table.
    EXPECT_EQ(motgetentry(-1), nullptr);
    EXPECT_EQ(motgetentry(2047), nullptr);
}

TEST_F(MotionTable, NameComparison)
{
    // The limit n ends the comparison early: "ABC" and "ABX" are equal at 2. "Z" against "a" must
    // be positive because case is folded first; by raw character codes 90 against 97 it would be
    // negative.
    const struct {
        const char* entry;
        const char* name;
        int n;
        int sign;
    } cases[] = {
        {"ABC", "abc", 10, 0}, {"ABC", "abd", 10, -1}, {"ABD", "abc", 10, 1}, {"ABC", "ab", 10, 1},
        {"ABC", "ABX", 2, 0},  {"", "", 10, 0},         {"Z", "a", 10, 1},
    };
    for (const auto& c : cases) {
        const int r = motnamecmp(c.entry, c.name, c.n);
        // Reduces the result to -1, 0 or 1, since the test fixes only its sign and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.entry << " " << c.name;
    }
}

TEST_F(MotionTable, IdsAndLoadedBeforeAndAfterBinding)
{
    table = maketable({"AAAAAA", "RUN", "KICK"});
    table[1].flags = 0;   // a flag left clear in the file does not make it loaded
    ASSERT_EQ(motaddtable(table.data()), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[size_t(i)].id, -1);
        EXPECT_EQ(motisloaded(&table[size_t(i)]), 0);
    }
    const Bytes rest = written(walkmotion(1)), run = written(walkmotion(4));
    // The lower-case name must still bind to "AAAAAA", and "OTHER" has no table entry to go to.
    // "KICK" is left out so that one entry stays unloaded.
    const Bytes image = archiveof({{"aaaaaa", rest}, {"RUN", run}, {"OTHER", run}});
    // The result is 0 although KICK stays unloaded. Nothing has asked to play it, unlike the
    // refusal test below, where each motion is requested first and the unloaded ones are counted.
    EXPECT_EQ(motbindbig(image.data(), uint32_t(image.size())), 0);
    EXPECT_EQ(motisloaded(&table[0]), 1);
    EXPECT_EQ(motisloaded(&table[1]), 1);
    EXPECT_EQ(motisloaded(&table[2]), 0);
    EXPECT_EQ(table[0].id, 0);
    EXPECT_EQ(table[2].id, -1);
    // Length runs from the first frame to the last at 512 a frame, so 4 frames give 3 * 512 = 1536
    // and a single frame gives 0.
    EXPECT_EQ(motgetlength(&table[1]), 3 * 512);
    EXPECT_EQ(motgetlength(&table[0]), 0);
    EXPECT_EQ(motisloaded(nullptr), 0);

    uint32_t offset = 0;
    findbigentry(image.data(), uint32_t(image.size()), "RUN", 0, &offset, nullptr);
    // The acquired pointer lies inside the archive image, so binding makes no copy and the image
    // must outlive its use. The release below pairs with this acquire.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(motacquire(&table[1])), image.data() + offset);
    motrelease(&table[1]);
}

TEST_F(MotionTable, DropRangeKeepsThePointerAndALaterBindRepoints)
{
    table = maketable({"RUN", "KICK"});
    motaddtable(table.data());
    const Bytes motion = written(walkmotion(3));
    const Bytes first = archiveof({{"RUN", motion}, {"KICK", motion}});
    // Leaves KICK out and uses the other archive kind, so the second bind must repoint RUN alone.
    const Bytes second = archiveof({{"RUN", motion}}, BIGFILE_COMPACT);
    motbindbig(first.data(), uint32_t(first.size()));
    const MotionData* old = table[0].data;
    ASSERT_NE(old, nullptr);

    motdroprange(first.data(), first.data() + first.size());
    // Dropping a range clears the loaded state but not the pointer, so a non-null data pointer
    // does not prove that a motion is loaded. Ask motisloaded instead.
    EXPECT_EQ(table[0].data, old);
    EXPECT_EQ(motisloaded(&table[0]), 0);
    EXPECT_EQ(motisloaded(&table[1]), 0);

    motbindbig(second.data(), uint32_t(second.size()));
    EXPECT_EQ(motisloaded(&table[0]), 1);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(table[0].data), second.data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(table[0].data), second.data() + second.size());
    EXPECT_EQ(motisloaded(&table[1]), 0);

    // A range that does not hold the data leaves the entry loaded.
    motdroprange(first.data(), first.data() + first.size());
    EXPECT_EQ(motisloaded(&table[0]), 1);

    // Dropping the table goes further than dropping a range: the pointer is cleared as well.
    motdroptable(table.data());
    EXPECT_EQ(table[0].data, nullptr);
    EXPECT_EQ(motisloaded(&table[0]), 0);
}

TEST_F(MotionTable, BindRefusesMotionsThatCannotBeDecodedSafely)
{
    // Each entry is named after what is wrong with its data. GOOD comes first, so index 0 is the
    // one that may load.
    table = maketable({"GOOD", "TRUNC", "NOFRAME", "WIDE", "MANY", "SIZE", "OUTSIDE"});
    motaddtable(table.data());
    const Bytes good = written(walkmotion(5));
    Bytes trunc = good;
    trunc.resize(trunc.size() - 1);
    Bytes noframe = good;
    noframe[MOTION_FRAMECOUNT] = 0;
    Bytes wide = good;
    wide[MOTION_WIDTHS] = 17;
    // 85 values a frame: more than the frame buffers hold.
    MotionWriteSpec many;
    many.posmask = 0xFFFF;
    many.rotmask = 0x7F;
    many.frames.resize(2);
    for (auto& f : many.frames)
        f.channels.assign(3 * 16 + 4 * 7, 0);
    Bytes manyvalues;
    EXPECT_FALSE(writemotion(many, manyvalues));
    // The writer has just refused such a motion, so a good one is taken and its count byte
    // overwritten to get the case into the archive.
    manyvalues = good;
    manyvalues[MOTION_VALUES] = 84;
    Bytes size = good;
    size[MOTION_VALUES] = 15;   // values a frame that disagree with the masks
    Bytes outside = good;
    // Makes the first frame start exactly at the end of the data, low byte first. A size of 300,
    // or 0x012C, would be stored as 0x2C then 0x01.
    outside[MOTION_FIRSTFRAME] = uint8_t(outside.size());
    outside[MOTION_FIRSTFRAME + 1] = uint8_t(outside.size() >> 8);
    const Bytes image = archiveof({{"GOOD", good}, {"TRUNC", trunc}, {"NOFRAME", noframe}, {"WIDE", wide},
                                   {"MANY", manyvalues}, {"SIZE", size}, {"OUTSIDE", outside}});

    // Playing before anything is bound registers a request for each motion, which makes all seven
    // count as missing. The bind then returns the six that are still missing.
    MotionState* channels[7] = {};
    for (int i = 0; i < 7; ++i) {
        const MotionRequest r = request(table[size_t(i)].name);
        motplay(&channels[i], &r);
    }
    EXPECT_EQ(motcountmissing(), 7);
    EXPECT_EQ(motbindbig(image.data(), uint32_t(image.size())), 6);
    EXPECT_EQ(motisloaded(&table[0]), 1);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(motisloaded(&table[size_t(i)]), 0) << table[size_t(i)].name;

    // An archive cut short: the entries beyond its end are not bound either.
    motdropall();
    uint32_t offset = 0;
    findbigentry(image.data(), uint32_t(image.size()), "GOOD", 0, &offset, nullptr);
    // The cut falls one byte before the end of GOOD's data, so even the sound motion is refused
    // and all seven stay missing.
    EXPECT_EQ(motbindbig(image.data(), uint32_t(offset + good.size() - 1)), 7);
    EXPECT_EQ(motbindbig(image.data(), 3), 7);
    EXPECT_EQ(motbindbig(nullptr, 0), 7);
}

TEST_F(MotionTable, AFullHashStopsRegistering)
{
    std::vector<std::string> names;
    // More names than the hash takes, so registering has to stop partway and return how many went
    // in.
    for (int i = 0; i < 1100; ++i)
        names.push_back("M" + std::to_string(i));
    table = maketable(names);
    const int32_t count = motaddtable(table.data());
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 1024);
    EXPECT_NE(motfind("M0"), nullptr);
    // Entries are registered in table order, so the last one accepted is at count - 1 and index
    // count is already out of range.
    EXPECT_EQ(motfind(names[size_t(count - 1)].c_str()), &table[size_t(count - 1)]);
    // Looking up a name that is not there ends after one pass over the slots.
    EXPECT_EQ(motfind("NOSUCH"), nullptr);
    EXPECT_EQ(motgetentry(count), nullptr);
}

TEST_F(MotionTable, SecondInitKeepsThePoolAndResetsIt)
{
    EXPECT_EQ(motgetstatecount(), states);
    table = maketable({"RUN"});
    motaddtable(table.data());
    bind("RUN", walkmotion(4));
    MotionState* channel = nullptr;
    const MotionRequest r = request("RUN");
    motplay(&channel, &r);
    // Moves the time off its starting value and takes a state from the pool, so that the reset has
    // something to undo.
    motsettime(900);
    motsetinterpolation(0);
    EXPECT_EQ(motgetfreecount(), states - 1);

    // Asking for three times the size still succeeds, but the pool keeps its first size. The state
    // played above returns to the pool, so channel must not be used after this.
    ASSERT_EQ(motinit(states * 3), 1);
    EXPECT_EQ(motgetstatecount(), states);
    EXPECT_EQ(motgetfreecount(), states);
    EXPECT_EQ(motgettime(), 0);
    for (int32_t i = 0; i < states; ++i)
        EXPECT_EQ(motgetstate(i)->options & MOTOPT_INUSE, 0u);
    EXPECT_EQ(motgetstate(states), nullptr);
    // The table stays registered.
    EXPECT_EQ(motfind("RUN"), &table[0]);
}

TEST_F(MotionTable, EntryRecordRoundTrip)
{
    MotionEntry e{};
    std::strcpy(e.name, "KICKR_2");
    e.index = 513;
    e.kind = 4;
    e.flags = MOTIONENTRY_NOTLOADED;
    e.id = -1;
    // Any non-null address will do. It is there to show up if the writer ever copies the pointer
    // into the record.
    e.data = reinterpret_cast<const MotionData*>(&e);
    uint8_t record[MOTIONENTRY_FILESIZE];
    // Filled with a non-zero pattern so that bytes the writer skips cannot pass for written zeros.
    std::memset(record, 0xAA, sizeof record);
    writemotionentry(record, e);
    for (size_t i = 20; i < 24; ++i)
        EXPECT_EQ(record[i], 0) << "no address goes into a file";
    MotionEntry back;
    readmotionentry(record, &back);
    EXPECT_STREQ(back.name, "KICKR_2");
    // 513 is 0x201 and needs two bytes; an index cut to one byte would come back as 1.
    EXPECT_EQ(back.index, 513);
    EXPECT_EQ(back.kind, 4);
    EXPECT_EQ(back.flags, MOTIONENTRY_NOTLOADED);
    EXPECT_EQ(back.id, -1);
    EXPECT_EQ(back.data, nullptr);
}

}  // namespace
