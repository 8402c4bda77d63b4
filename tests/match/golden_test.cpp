// The golden hashes: every row of golden.txt is a whole match played by the
// runner, and its hash must be the one written down. A row that does not
// read as "seed type half pitch hash" fails the test with its line number.
#include <gtest/gtest.h>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runnerready.h"
#include "match/matchstate.h"
#include "runner/matchsim.h"

namespace {

// Parses the rows of golden.txt and replays each one as a match, comparing the resulting hash with
// the recorded one. The parser reports through a three-way result and an error text instead of
// asserting, so a table of bad lines can test it without a file or a match. That parser test is
// always built, while the two tests that play matches need both VAROVM_GAME_DIR and
// VAROVM_SOURCE_DIR defined. Matches run one after another in the same process and share the
// global matchstate, which is why the last test dirties it between two identical runs.
struct GoldenRow {
    int line = 0;
    uint32_t seed = 0;
    int32_t gametype = 0;
    uint32_t halflength = 0;
    int32_t pitchsize = 0;
    uint64_t hash = 0;
};

// Ten digits are enough for 4294967295 and can't overflow strtoull, so 4294967296 converts
// correctly and is then refused by the range check. Leading zeros count towards the ten. Signs and
// spaces fail the digit test; strtoull alone would accept "-1" and wrap it.
bool readnumber(const std::string& text, unsigned long long high, unsigned long long* out)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::strtoull(text.c_str(), nullptr, 10);
    return *out <= high;
}

// One line of the file: nothing (a comment or a blank line), a row, or an
// error naming what is wrong.
enum class LineKind { Nothing, Row, Bad };

LineKind parsegoldenline(const std::string& line, GoldenRow* row, std::string* error)
{
    // The carriage return is in the set so that an empty line from a file with CRLF endings still
    // counts as blank.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
        return LineKind::Nothing;
    std::istringstream in(line);
    std::vector<std::string> fields;
    // Extraction splits on any run of whitespace, which also drops a trailing carriage return. A
    // "#" after a row is not a comment here: it adds fields, and the row is refused.
    for (std::string f; in >> f;)
        fields.push_back(f);
    if (fields.size() != 5) {
        *error = "needs 5 fields (seed type half pitch hash), has " + std::to_string(fields.size());
        return LineKind::Bad;
    }
    static const char* const names[4] = {"seed", "type", "half", "pitch"};
    // Upper limits in the same order as names and v; the three must stay in step.
    static const unsigned long long highs[4] = {0xFFFFFFFFull, 12, 90, 5};
    unsigned long long v[4] = {};
    for (int i = 0; i < 4; i++)
        if (!readnumber(fields[size_t(i)], highs[i], &v[i])) {
            *error = std::string(names[i]) + " \"" + fields[size_t(i)] + "\" is not a number 0.." +
                     std::to_string(highs[i]);
            return LineKind::Bad;
        }
    // readnumber checks only the upper limit, so a half of 0 gets this far.
    if (v[2] < 1) {
        *error = "half 0 is not 1..90";
        return LineKind::Bad;
    }
    const std::string& h = fields[4];
    // Exactly 16 digits always fit in 64 bits, and this is the form the mismatch message prints,
    // so a printed hash can be copied into the file as it is.
    if (h.size() != 16 || h.find_first_not_of("0123456789abcdef") != std::string::npos) {
        *error = "hash \"" + h + "\" is not 16 lower-case hex digits";
        return LineKind::Bad;
    }
    // The row is written only after every check has passed; on Nothing or Bad it keeps what the
    // caller put there.
    row->seed = uint32_t(v[0]);
    row->gametype = int32_t(v[1]);
    row->halflength = uint32_t(v[2]);
    row->pitchsize = int32_t(v[3]);
    row->hash = std::strtoull(h.c_str(), nullptr, 16);
    return LineKind::Row;
}

TEST(GoldenFile, EveryMalformedRowIsRefusedWithWhatIsWrong)
{
    struct Case {
        const char* line;
        LineKind kind;
        // For a Bad line, a fragment the error must contain; the rest of the wording is free to
        // change.
        const char* says;
    };
    const Case cases[] = {
        {"", LineKind::Nothing, ""},
        {"   # a comment", LineKind::Nothing, ""},
        {"1 0 1 2 00000000000000ff", LineKind::Row, ""},
        {"1 0 1 2", LineKind::Bad, "needs 5 fields"},
        {"1 0 1 2 00000000000000ff extra", LineKind::Bad, "has 6"},
        {"x 0 1 2 00000000000000ff", LineKind::Bad, "seed \"x\""},
        {"-1 0 1 2 00000000000000ff", LineKind::Bad, "seed \"-1\""},
        {"1 13 1 2 00000000000000ff", LineKind::Bad, "type \"13\""},
        {"1 0 0 2 00000000000000ff", LineKind::Bad, "half 0"},
        {"1 0 91 2 00000000000000ff", LineKind::Bad, "half \"91\""},
        {"1 0 1 6 00000000000000ff", LineKind::Bad, "pitch \"6\""},
        {"1 0 1 2 ff", LineKind::Bad, "hash \"ff\""},
        {"1 0 1 2 00000000000000FF", LineKind::Bad, "hash"},
        {"1 0 1 2 0x000000000000ff", LineKind::Bad, "hash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GoldenRow row;
        std::string error;
        EXPECT_EQ(parsegoldenline(c.line, &row, &error), c.kind) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Seed, half and pitch at their upper limits, to show that the limits are inclusive and that
    // no field is cut short or swapped.
    GoldenRow row;
    std::string error;
    ASSERT_EQ(parsegoldenline("4294967295 11 90 5 0123456789abcdef", &row, &error), LineKind::Row);
    EXPECT_EQ(row.seed, 0xFFFFFFFFu);
    EXPECT_EQ(row.gametype, 11);
    EXPECT_EQ(row.halflength, 90u);
    EXPECT_EQ(row.pitchsize, 5);
    EXPECT_EQ(row.hash, 0x0123456789abcdefull);
}

#if defined(VAROVM_GAME_DIR) && defined(VAROVM_SOURCE_DIR)

TEST(Golden, EveryListedMatchPlaysToItsHash)
{
    RUNNER_READY();
    const std::string path = std::string(VAROVM_SOURCE_DIR) + "/tests/match/golden.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::vector<GoldenRow> rows;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before parsing, comments and blanks included, so the number matches what an
        // editor shows.
        number++;
        GoldenRow row;
        std::string error;
        const LineKind kind = parsegoldenline(line, &row, &error);
        // The whole file is parsed before the first match, so a bad last row stops the test before
        // any match is played.
        ASSERT_NE(kind, LineKind::Bad) << path << ":" << number << ": " << error << ": \"" << line << "\"";
        row.line = number;
        if (kind == LineKind::Row)
            rows.push_back(row);
    }
    // Without this, a file holding only comments would pass with nothing played.
    ASSERT_FALSE(rows.empty()) << path << " lists no match";
    for (const GoldenRow& row : rows) {
        MatchSimOptions o;
        o.installdir = VAROVM_GAME_DIR;
        o.seed = row.seed;
        o.gametype = row.gametype;
        o.halflength = row.halflength;
        o.pitchsize = row.pitchsize;
        MatchSimResult r;
        // A run that does not finish ends the test, whereas a wrong hash below only records a
        // failure, so one run lists every row that changed.
        ASSERT_EQ(runmatchsim(o, &r), MATCHSIM_DONE) << path << ":" << row.line << ": " << r.message;
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, r.hash);
        EXPECT_EQ(r.hash, row.hash) << path << ":" << row.line << ": seed " << row.seed << " type "
                                    << row.gametype << " half " << row.halflength << " pitch " << row.pitchsize
                                    << " now plays to " << hash << " (" << matchsimlastline(r)
                                    << "); if the change is meant, run make golden and explain it";
    }
}

// The flags word is the play's own state: what the last match left in it
// (a restart being placed, the shoot-out's kicking team, a skip asked for)
// must not change the next match.
TEST(Golden, AMatchAfterOneThatLeftItsPlayFlagsPlaysTheSame)
{
    RUNNER_READY();
    MatchSimOptions o;
    o.installdir = VAROVM_GAME_DIR;
    o.seed = 2;
    o.halflength = 1;
    o.pitchsize = 2;
    MatchSimResult fresh, after;
    ASSERT_EQ(runmatchsim(o, &fresh), MATCHSIM_DONE) << fresh.message;
    // Sets every bit, so the check does not depend on which flags the first match happened to
    // leave.
    matchstate.flags = 0xFFFFFFFFu;
    ASSERT_EQ(runmatchsim(o, &after), MATCHSIM_DONE) << after.message;
    EXPECT_EQ(after.hash, fresh.hash) << matchsimlastline(after) << " after " << matchsimlastline(fresh);
}

#endif

}  // namespace
