/*
 * Checks the archive lookups against images that buildbigfile makes in memory. The BigFileForms
 * tests run once for each of the two forms, whose layouts they work out themselves: a header of 6
 * bytes and 6 fixed bytes per entry in the compact form, 16 and 8 in the other, then each name
 * with its terminating zero, and the data behind the directory. Other images are damaged or cut
 * short, and lookups must then find only entries that lie entirely inside. Quiet turns reports off
 * where lookups fail on purpose; the last test checks the report texts.
 */
#include "lib/io/bigfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/io/bigwrite.h"
#include "lib/core/bytes.h"
#include "lib/reportcases.h"
#include "lib/core/fatal.h"

namespace {

// Reports in these tests either must not happen or end the (death-test) child.
struct Quiet {
    // Initialised before the constructor's body sets the flag to 0, so it holds the caller's
    // value. The destructor puts that back even when an ASSERT leaves the test early.
    int keep = libreporterrors;
    Quiet() { libreporterrors = 0; }
    ~Quiet() { libreporterrors = keep; }
};

std::vector<uint8_t> bytesof(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> build(int kind, const std::vector<BigWriteEntry>& entries) {
    std::vector<uint8_t> image;
    // ASSERT_TRUE would need a function that returns nothing, so a failed build marks the test as
    // failed and lets it run on.
    EXPECT_TRUE(buildbigfile(kind, entries, image));
    return image;
}

// Names chosen to trip a search that compares too little or folds too much:
// prefixes of each other, names shorter than four characters, an empty name,
// characters that differ only in bit 5 but are not letters, and a duplicate.
const std::vector<BigWriteEntry> SAMPLE = {
    {"alpha.dat", bytesof("first entry")},
    {"abc", bytesof("three")},
    {"ab", bytesof("two")},
    {"abcd", bytesof("four")},
    {"Mixed.Case", bytesof("mixed")},
    {"x@y", bytesof("at sign")},
    {"", bytesof("nameless")},
    {"empty.bin", {}},
    {"dup", bytesof("first dup")},
    {"DUP", bytesof("second dup")},
};

class BigFileForms : public testing::TestWithParam<int> {};

TEST_P(BigFileForms, HeaderAndDirectory) {
    Quiet quiet;
    const std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    EXPECT_EQ(typeofbigfile(image.data(), uint32_t(image.size())), GetParam());
    EXPECT_EQ(countbigentries(image.data(), uint32_t(image.size())), SAMPLE.size());
    // For each name the directory holds fixed fields, the characters and a zero: "abc" takes 6 + 3
    // + 1 = 10 bytes in the compact form and 8 + 3 + 1 = 12 in the other.
    uint32_t headersize = GetParam() == BIGFILE_COMPACT ? 6 : 16;
    for (const BigWriteEntry& e : SAMPLE)
        headersize += (GetParam() == BIGFILE_COMPACT ? 6 : 8) + uint32_t(e.name.size()) + 1;
    EXPECT_EQ(bigheadersize(image.data(), uint32_t(image.size())), headersize);
}

TEST_P(BigFileForms, ImageHoldsItsDirectory) {
    const std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    const size_t directory = bigheadersize(image.data(), uint32_t(image.size()));
    // What must fit is the directory alone: an image cut right behind it passes although the data
    // is gone, and one byte less fails.
    const struct {
        size_t size;
        int fits;
    } cases[] = {{image.size(), 1}, {directory, 1}, {directory - 1, 0}, {5, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(bigimagefits(image.data(), c.size), c.fits) << c.size;
    const uint8_t text[16] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e', '!', 0};
    EXPECT_EQ(bigimagefits(text, sizeof text), 0);
    EXPECT_EQ(bigimagefits(nullptr, 100), 0);
}

TEST_P(BigFileForms, LookupsByName) {
    Quiet quiet;
    const std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    const uint8_t* base = image.data();
    const uint32_t bytes = uint32_t(image.size());
    struct Case {
        const char* name;
        const char* data;  // null: not found
    };
    // '@' is 0x40 and the backquote is 0x60, so a search that folds case by setting bit 5
    // everywhere would take one for the other. "alpha" and "alpha.dat." are a stored name cut
    // short and made longer, and neither may match.
    const Case cases[] = {
        {"alpha.dat", "first entry"}, {"ALPHA.DAT", "first entry"}, {"Alpha.Dat", "first entry"},
        {"abc", "three"},             {"ABC", "three"},             {"ab", "two"},
        {"abcd", "four"},             {"mixed.case", "mixed"},      {"MIXED.CASE", "mixed"},
        {"x@y", "at sign"},           {"x`y", nullptr},             {"X@Y", "at sign"},
        {"", "nameless"},             {"empty.bin", ""},            {"dup", "first dup"},
        {"Dup", "first dup"},         {"alpha", nullptr},           {"alpha.dat.", nullptr},
        {"a", nullptr},               {"abcde", nullptr},           {"missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start at 99 to show that a failed lookup sets both to 0. An offset of 0 can mean not
        // found because the header stands there.
        uint32_t offset = 99, size = 99;
        const char* entryname = findbigentry(base, bytes, c.name, 0, &offset, &size);
        void* address = getbigentryadr(base, bytes, c.name);
        EXPECT_EQ(findbigentryadr(base, bytes, c.name), address);
        EXPECT_EQ(bigentryoffset(base, bytes, c.name), offset);
        if (!c.data) {
            EXPECT_EQ(entryname, nullptr);
            EXPECT_EQ(address, nullptr);
            EXPECT_EQ(offset, 0u);
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_NE(entryname, nullptr);
        EXPECT_EQ(std::strlen(entryname), std::strlen(c.name));
        EXPECT_LT(entryname, reinterpret_cast<const char*>(base) + bigheadersize(base, bytes));
        // An ASSERT, since the last check reads this many bytes from the image. For empty.bin the
        // size is 0 and the address still is not null, which tells an empty entry from a missing
        // one.
        ASSERT_EQ(size, std::strlen(c.data));
        ASSERT_GE(offset, bigheadersize(base, bytes));
        EXPECT_EQ(address, base + offset);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(base) + offset, size), c.data);
    }
}

TEST_P(BigFileForms, LookupsByNumber) {
    Quiet quiet;
    const std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    const uint8_t* base = image.data();
    const uint32_t bytes = uint32_t(image.size());
    // Data follows the directory in entry order without gaps, so each address is the one before
    // plus that entry's size: entry 1 lies 11 bytes behind entry 0, the length of "first entry".
    const uint8_t* expected = base + bigheadersize(base, bytes);
    for (size_t i = 0; i < SAMPLE.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(getbigentrynum(base, bytes, int(i)), expected);
        char name[BIGENTRYNAME_MAX];
        EXPECT_EQ(getbigentryname(base, bytes, int(i), name), name);
        EXPECT_EQ(std::string(name), SAMPLE[i].name);
        expected += SAMPLE[i].data.size();
    }
    // SAMPLE has 10 entries, numbered from 0, so these are 10, 15 and -1.
    for (int outside : {int(SAMPLE.size()), int(SAMPLE.size()) + 5, -1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(getbigentrynum(base, bytes, outside), nullptr);
        char name[8] = "junk";
        EXPECT_EQ(getbigentryname(base, bytes, outside, name, sizeof name), nullptr);
        EXPECT_STREQ(name, "");
    }
    // A short buffer gets a cut name, still terminated.
    char shortname[4];
    EXPECT_EQ(getbigentryname(base, bytes, 0, shortname, sizeof shortname), shortname);
    EXPECT_STREQ(shortname, "alp");
}

TEST_P(BigFileForms, AThousandEntries) {
    Quiet quiet;
    std::vector<BigWriteEntry> entries;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Entry%04d.Bin", i);
        // Sizes run from 1 to 7 and the bytes hold the low 8 bits of the number: entry 259 has 259
        // % 7 + 1 = 1 byte, with the value 259 - 256 = 3.
        entries.push_back({name, std::vector<uint8_t>(size_t(i % 7) + 1, uint8_t(i))});
    }
    const std::vector<uint8_t> image = build(GetParam(), entries);
    const uint8_t* base = image.data();
    const uint32_t bytes = uint32_t(image.size());
    EXPECT_EQ(countbigentries(base, bytes), 1000u);
    // Steps of 37 end exactly on 999, so the last entry is looked up too.
    for (int i = 0; i < 1000; i += 37) {
        char lower[32];
        std::snprintf(lower, sizeof lower, "entry%04d.bin", i);
        uint32_t size = 0;
        ASSERT_NE(locatebigentry(base, bytes, lower, 0, nullptr, &size), nullptr) << lower;
        EXPECT_EQ(size, uint32_t(i % 7) + 1);
        const uint8_t* data = static_cast<const uint8_t*>(getbigentryadr(base, bytes, lower));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data[0], uint8_t(i));
        EXPECT_EQ(getbigentrynum(base, bytes, i), data);
    }
    EXPECT_EQ(getbigentrynum(base, bytes, 999) != nullptr, true);
    EXPECT_EQ(getbigentrynum(base, bytes, 1000), nullptr);
}

TEST_P(BigFileForms, LocatebigsLeavesTheListAlone) {
    Quiet quiet;
    const std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    const uint8_t* base = image.data();
    const uint32_t bytes = uint32_t(image.size());
    void* addresses[4] = {nullptr, nullptr, nullptr, reinterpret_cast<void*>(1)};
    // A literal: writing into it would fault.
    static const char* const list = "ABC,missing,mixed.case";
    locatebigs(base, bytes, list, addresses);
    EXPECT_STREQ(list, "ABC,missing,mixed.case");
    EXPECT_EQ(addresses[0], getbigentryadr(base, bytes, "abc"));
    EXPECT_NE(addresses[0], nullptr);
    EXPECT_EQ(addresses[1], nullptr);
    EXPECT_EQ(addresses[2], getbigentryadr(base, bytes, "Mixed.Case"));
    EXPECT_NE(addresses[2], nullptr);
    EXPECT_EQ(addresses[3], reinterpret_cast<void*>(1));  // nothing past the third name

    std::string copy = "dup,alpha.dat";
    void* two[2] = {};
    locatebigs(base, bytes, copy.c_str(), two);
    EXPECT_EQ(copy, "dup,alpha.dat");
    // Slots follow the order of the list, not of the archive. "dup" gives entry 8, the first of
    // the two names that differ only in case, not 9.
    EXPECT_EQ(two[0], getbigentrynum(base, bytes, 8));
    EXPECT_EQ(two[1], getbigentrynum(base, bytes, 0));
}

// A damaged count claims no more entries than the directory holds, so a walk
// over the entries (the motion binder's) stays as short as the file.
TEST_P(BigFileForms, ACountBeyondTheDirectoryIsCut) {
    Quiet quiet;
    std::vector<uint8_t> image = build(GetParam(), SAMPLE);
    // The count stands at byte 4 as 16 bits in the compact form and at byte 8 as 32 bits in the
    // other.
    if (GetParam() == BIGFILE_COMPACT)
        writebe16(image.data() + 4, 0xFFFF);
    else
        writebe32(image.data() + 8, 0x7FFFFFFF);
    const uint32_t count = countbigentries(image.data(), uint32_t(image.size()));
    EXPECT_GE(count, SAMPLE.size());
    // A loose bound: an entry takes more than one byte, so a directory cannot hold as many entries
    // as it has bytes.
    EXPECT_LE(count, bigheadersize(image.data(), uint32_t(image.size())));
}

// A directory whose last name has lost its terminating zero: the walk must
// stop at the directory's end, which the data follows.
TEST_P(BigFileForms, DamagedDirectoryEndsTheWalk) {
    Quiet quiet;
    const std::vector<uint8_t> whole = build(GetParam(), {{"first", bytesof("1")}, {"second", bytesof("22")}});
    std::vector<uint8_t> damaged = whole;
    // The directory's last byte is the zero that ends "second". Without it the name would run on
    // into the data, so neither "second" nor "secondx" may be found, while "first" before it still
    // is.
    damaged[bigheadersize(whole.data(), uint32_t(whole.size())) - 1] = 'x';
    const uint8_t* base = damaged.data();
    const uint32_t bytes = uint32_t(damaged.size());
    uint32_t offset = 0, size = 0;
    EXPECT_NE(findbigentry(base, bytes, "first", 0, &offset, &size), nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(findbigentry(base, bytes, "second", 0, &offset, &size), nullptr);
    EXPECT_EQ(findbigentry(base, bytes, "secondx", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(getbigentrynum(base, bytes, 1), nullptr);

    // Only the fixed fields of an entry, no name at all.
    const uint32_t first = GetParam() == BIGFILE_COMPACT ? 6 : 16;
    // The first entry's fixed fields end here, at 6 + 6 = 12 in the compact form and 16 + 8 = 24
    // in the other.
    const uint32_t cut = first + (GetParam() == BIGFILE_COMPACT ? 6 : 8);
    std::vector<uint8_t> fieldsonly(whole.begin(), whole.begin() + cut);
    // The directory size must match the shortened image, or the lookup could fail just because the
    // directory is cut. The compact field counts from byte 4, so 12 bytes are written as 8; the
    // other counts from the start.
    if (GetParam() == BIGFILE_COMPACT)
        writebe16(fieldsonly.data() + 2, cut - 4);
    else
        writebe32(fieldsonly.data() + 12, cut);
    EXPECT_EQ(getbigentrynum(fieldsonly.data(), uint32_t(fieldsonly.size()), 0), nullptr);
    EXPECT_EQ(findbigentry(fieldsonly.data(), uint32_t(fieldsonly.size()), "first", 0, nullptr, nullptr), nullptr);
}

// A cut file: nothing is read past the image, and only entries whose data is
// all inside it are found. Each image is a heap block of its exact size, so a
// read past it is caught under AddressSanitizer.
TEST_P(BigFileForms, CutImagesHandOutOnlyWhatTheyHold) {
    Quiet quiet;
    const std::vector<uint8_t> whole = build(GetParam(), {{"first", bytesof("1")}, {"second", bytesof("22222")}});
    const uint32_t directory = bigheadersize(whole.data(), uint32_t(whole.size()));
    const uint32_t header = GetParam() == BIGFILE_COMPACT ? 6 : 16;
    // The data of "second" is 5 bytes and comes last, so a cut of 2 leaves 3 of them, and only
    // "first" is still whole. A cut inside the directory still leaves the kind readable, as the
    // header is there.
    struct Case {
        const char* what;
        uint32_t size;
        int kind;            // what typeofbigfile says
        bool first, second;  // found
    } cases[] = {
        {"whole", uint32_t(whole.size()), GetParam(), true, true},
        {"cut in the last entry's data", uint32_t(whole.size()) - 2, GetParam(), true, false},
        {"cut after the directory", directory, GetParam(), false, false},
        {"cut inside the directory", directory - 3, GetParam(), false, false},
        {"cut inside the header", header - 1, BIGFILE_NONE, false, false},
        {"two bytes", 2, BIGFILE_NONE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> image(whole.begin(), whole.begin() + c.size);
        const uint8_t* base = image.data();
        EXPECT_EQ(typeofbigfile(base, c.size), c.kind);
        EXPECT_EQ(getbigentryadr(base, c.size, "first") != nullptr, c.first);
        EXPECT_EQ(getbigentryadr(base, c.size, "second") != nullptr, c.second);
        EXPECT_EQ(getbigentrynum(base, c.size, 1) != nullptr, c.second);
        uint32_t offset = 9, size = 9;
        if (!c.second) {
            EXPECT_EQ(findbigentry(base, c.size, "SECOND", 0, &offset, &size), nullptr);
            EXPECT_EQ(offset, 0u);
            EXPECT_EQ(size, 0u);
        }
        void* addresses[2];
        locatebigs(base, c.size, "first,second", addresses);
        EXPECT_EQ(addresses[1] != nullptr, c.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, BigFileForms, testing::Values(BIGFILE_COMPACT, BIGFILE_BIGF),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == BIGFILE_COMPACT ? std::string("Compact") : std::string("Bigf");
                         });

TEST(BigFile, CompactHeaderOnlyHasNoEntries) {
    Quiet quiet;
    const std::vector<uint8_t> image = build(BIGFILE_COMPACT, {});
    ASSERT_EQ(image.size(), 6u);
    // The size field counts the bytes behind its own end at byte 4, so a bare header of 6 has 2.
    EXPECT_EQ(readbe16(image.data() + 2), 2u);
    EXPECT_EQ(typeofbigfile(image.data(), uint32_t(image.size())), BIGFILE_COMPACT);
    EXPECT_EQ(bigheadersize(image.data(), uint32_t(image.size())), 6u);
    EXPECT_EQ(countbigentries(image.data(), uint32_t(image.size())), 0u);
    EXPECT_EQ(findbigentry(image.data(), uint32_t(image.size()), "", 0, nullptr, nullptr), nullptr);
    // With a null name the lookup goes by number, and there is no entry 0.
    EXPECT_EQ(findbigentry(image.data(), uint32_t(image.size()), nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(getbigentrynum(image.data(), uint32_t(image.size()), 0), nullptr);
}

TEST(BigFile, NotAnArchive) {
    Quiet quiet;
    std::vector<uint8_t> image = build(BIGFILE_BIGF, SAMPLE);
    image[0] = 'b';  // "bIGF"
    const uint8_t* base = image.data();
    const uint32_t bytes = uint32_t(image.size());
    EXPECT_EQ(typeofbigfile(base, bytes), BIGFILE_NONE);
    EXPECT_EQ(typeofbigfile(nullptr, 0), BIGFILE_NONE);
    EXPECT_EQ(bigheadersize(base, bytes), 0u);
    EXPECT_EQ(countbigentries(base, bytes), 0u);
    uint32_t offset = 5, size = 5;
    EXPECT_EQ(findbigentry(base, bytes, "abc", 0, &offset, &size), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(locatebigentry(base, bytes, nullptr, 0, &offset, &size), nullptr);
    EXPECT_EQ(bigentryoffset(base, bytes, "abc"), 0u);
    EXPECT_EQ(getbigentryadr(base, bytes, "abc"), nullptr);
    EXPECT_EQ(findbigentryadr(base, bytes, "abc"), nullptr);
    EXPECT_EQ(getbigentrynum(base, bytes, 0), nullptr);
    char name[16];
    EXPECT_EQ(getbigentryname(base, bytes, 0, name), nullptr);
    void* addresses[2] = {image.data(), image.data()};
    locatebigs(base, bytes, "abc,ab", addresses);
    EXPECT_EQ(addresses[0], nullptr);
    EXPECT_EQ(addresses[1], nullptr);
}

TEST(BigFile, WriterRefusesWhatTheFormCannotHold) {
    std::vector<uint8_t> image;
    // 0x1000000 is one more than 24 bits hold. The compact form refuses such an entry, while the
    // other takes it at the end of this test.
    EXPECT_FALSE(buildbigfile(BIGFILE_COMPACT, {{"big", std::vector<uint8_t>(0x1000000)}}, image));
    EXPECT_TRUE(image.empty());
    // A name of 70000 characters would push the directory past 65535, the most its 16-bit size
    // field holds.
    EXPECT_FALSE(buildbigfile(BIGFILE_COMPACT, {{std::string(70000, 'n'), {}}}, image));
    // The length 3 is given so that the zero stays in the string. Stored names end at the first
    // zero, so this one would read back as "a".
    EXPECT_FALSE(buildbigfile(BIGFILE_BIGF, {{std::string("a\0b", 3), {}}}, image));
    EXPECT_FALSE(buildbigfile(0, {}, image));
    EXPECT_TRUE(buildbigfile(BIGFILE_BIGF, {{"big", std::vector<uint8_t>(0x1000000)}}, image));
}

TEST(BigFileDeathTest, ReportTexts) {
    // Static because the case functions capture nothing and could not reach local variables.
    static std::vector<uint8_t> image = build(BIGFILE_COMPACT, SAMPLE);
    static std::vector<uint8_t> other(16, 'x');
    // The texts are patterns, hence the escaped parentheses. Entry #10 is the first number past
    // SAMPLE's ten.
    const ReportCase cases[] = {
        {[] { typeofbigfile(nullptr, 0); }, "typeofbigfile - NO BIG FILE SET \\(NULL POINTER\\)\nFILE cmn.locatbig LINE"},
        {[] { getbigentryadr(other.data(), uint32_t(other.size()), "a"); }, "typeofbigfile - FILE IS NOT A UNIT FILE\nFILE cmn.locatbig LINE"},
        {[] { getbigentryadr(image.data(), uint32_t(image.size()), "Nowhere"); }, "locatebigentry: ENTRY \"Nowhere\" NOT FOUND\nFILE cmn.locatbig"},
        {[] { getbigentrynum(image.data(), uint32_t(image.size()), int(SAMPLE.size())); }, "locatebigentry: ENTRY #10 NOT FOUND\n"},
    };
    expectreports(cases);
}

}  // namespace
