// Game speech: phrases read from the phrase data in the background, queued,
// interrupted and played as sentences, with the names of the match's teams
// and players; and the front end's read-out lines.
#include "audiotree.h"

#include <algorithm>
#include <filesystem>

#include "audio/fespeech.h"
#include "audio/commentary.h"
#include "audio/phrasewrite.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/sound/speech.h"
#include "match/matchstate.h"
#include "shell/paths.h"

namespace {

enum { PHRASE_PLAYING = 3, PHRASE_DONE = 7, PHRASE_WAITING = 8 };

// A patch that plays `ticks` hundredths of a second and ends.
AudioBytes shortpatch(int ticks)
{
    PatchSpec p;
    PatchRegion r;
    r.count = 224 * ticks;
    r.data.assign(static_cast<size_t>(r.count) * 2, 0x10);
    p.regions.push_back(r);
    return writepatch(p);
}

// Rows 0..7: plain phrases of 20 ticks; row 2 loops; row 3 names the player
// before it (type 2, name variant 1); row 4 names both teams after it.
std::vector<std::vector<PhraseVariantSpec>> phraserows()
{
    std::vector<std::vector<PhraseVariantSpec>> rows(8);
    for (auto& row : rows)
        row = {{0, shortpatch(20)}, {0, shortpatch(21)}};
    rows[2] = {{0, looppatch()}};
    rows[3] = {{uint8_t(2 | 1 << 6), shortpatch(20)}};
    rows[4] = {{7, shortpatch(20)}};
    return rows;
}

struct Speech : MatchTeamsTree {
    void SetUp() override
    {
        MatchTeamsTree::SetUp();
        putphrases(phraserows());
    }
    void TearDown() override
    {
        speechlanguage = 0;
        MatchTeamsTree::TearDown();
    }
    void putphrases(const std::vector<std::vector<PhraseVariantSpec>>& rows, uint32_t largest = 0)
    {
        PhraseFiles f = writephrasefiles(rows, 0, "test speech");
        ASSERT_FALSE(f.data.empty());
        if (largest)
            writele32(f.info.data() + 8, largest);
        put("AUDIO/PHRS/PHRS.INF", f.info);
        put("AUDIO/PHRS/PHRS.HDR", f.header);
        put("AUDIO/PHRS/TYPE.PBK", f.types);
        put("AUDIO/PHRS/PHRS.PBK", f.data);
    }
    void start()
    {
        ASSERT_EQ(audinit(), 1);
        ASSERT_EQ(audspeechloaded(), 1);
    }
    // Background loads complete until every waiting request is read.
    bool loaded()
    {
        return settle([] {
            for (const AudSpeechItem& i : audspeechview().ready)
                if (!i.loaded)
                    return false;
            return true;
        });
    }
    static std::vector<int32_t> rows(const std::vector<AudSpeechItem>& items)
    {
        std::vector<int32_t> out;
        for (const AudSpeechItem& i : items)
            out.push_back(i.row);
        return out;
    }
    // Frames of the match: the speech service and a server tick each.
    static void frames(int n)
    {
        for (int i = 0; i < n; i++) {
            audservicespeech();
            serve();
        }
    }
};

using Rows = std::vector<int32_t>;

TEST_F(Speech, TwoPhrasesOfUrgencyOnePlayOneAfterTheOther)
{
    start();
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 1), 1);
    EXPECT_EQ(audsayevent(0, -1, 6, 1, 1), 1);
    EXPECT_EQ(rows(audspeechview().ready), (Rows{5, 6}));
    ASSERT_TRUE(loaded());
    audservicespeech();
    audservicespeech();
    AudSpeechView v = audspeechview();
    ASSERT_EQ(rows(v.playing), (Rows{5, 6}));
    EXPECT_TRUE(v.ready.empty());
    const int first = v.playing[0].phrase, second = v.playing[1].phrase;
    serve();
    EXPECT_EQ(SNDphrasestatus(first), PHRASE_PLAYING);
    EXPECT_EQ(SNDphrasestatus(second), PHRASE_WAITING);
    // The first ends, the second follows; each request is free again once
    // its phrase is done.
    for (int i = 0; i < 200 && SNDphrasestatus(second) == PHRASE_WAITING; i++)
        frames(1);
    EXPECT_EQ(SNDphrasestatus(first), PHRASE_DONE);
    EXPECT_EQ(SNDphrasestatus(second), PHRASE_PLAYING);
    frames(1);
    EXPECT_EQ(rows(audspeechview().playing), (Rows{6}));
    for (int i = 0; i < 200 && !audspeechview().playing.empty(); i++)
        frames(1);
    EXPECT_EQ(audspeechview().free, 8);
    EXPECT_EQ(audsentenceplaying(), 0);
}

TEST_F(Speech, UrgencyZeroIsRefusedWhileAPhrasePlays)
{
    start();
    ASSERT_EQ(audsayevent(0, -1, 2, 0, 1), 1);
    ASSERT_TRUE(loaded());
    frames(2);
    ASSERT_EQ(rows(audspeechview().playing), (Rows{2}));
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 0), 0);
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 3), 0);
    EXPECT_EQ(audspeechview().ready.size(), 0u);
    // Nor may a name be said at once over it.
    EXPECT_EQ(audsaynamenow(77, 0), 0);
    audstopcommentary();
    EXPECT_EQ(audsentenceplaying(), 0);
    EXPECT_EQ(audspeechview().free, 8);
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 0), 1);
}

TEST_F(Speech, UrgencyTwoStopsWhatPlaysDropsWhatLoadsAndGoesFirst)
{
    start();
    ASSERT_EQ(audsayevent(0, -1, 2, 0, 1), 1);   // loops until stopped
    ASSERT_TRUE(loaded());
    frames(2);
    ASSERT_EQ(audsentenceplaying(), 1);
    // Two queued and still loading: their completions have not run.
    ASSERT_EQ(audsayevent(0, -1, 5, 0, 1), 1);
    ASSERT_EQ(audsayevent(0, -1, 6, 0, 1), 1);
    ASSERT_EQ(audsayevent(0, -1, 7, 0, 2), 1);
    AudSpeechView v = audspeechview();
    EXPECT_EQ(rows(v.ready), (Rows{7}));
    EXPECT_TRUE(v.playing.empty());
    EXPECT_EQ(v.free, 7);
    EXPECT_EQ(audsentenceplaying(), 0);
    ASSERT_TRUE(loaded());
    frames(1);
    EXPECT_EQ(rows(audspeechview().playing), (Rows{7}));
    EXPECT_EQ(audsentenceplaying(), 1);
}

// A phrase is refused when it cannot be said whole: a name not loaded, a
// variant the data does not hold.
TEST_F(Speech, PhrasesThatCannotBeSaidAreRefused)
{
    start();
    EXPECT_EQ(audsayevent(77, 0, 3, 0, 1), 0);   // no name packs
    EXPECT_EQ(audsayevent(0, -1, 4, 0, 1), 0);   // no team names
    EXPECT_EQ(audsayevent(0, -1, 5, 2, 1), 0);
    EXPECT_EQ(audsayevent(0, -1, 99, 0, 1), 0);
    EXPECT_EQ(audphrasevariants(5), 2);
    EXPECT_EQ(audphrasevariants(99), 0);
    EXPECT_EQ(audspeechview().free, 8);
}

TEST_F(Speech, ARecordLargerThanTheInfoFileSaysIsRefused)
{
    putphrases(phraserows(), 100);
    start();
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 1), 0);
    EXPECT_EQ(audaddsentencephrase(5, 0, 1), 0);
    EXPECT_EQ(audspeechview().free, 8);
}

// Row offsets or a variant archive that is no archive, or one whose
// directory the file does not hold, are refused as a missing file is: the
// phrase data stays closed and no row has a variant, with no fatal report
// from the archive reader on the first phrase asked for.
TEST_F(Speech, DamagedPhraseArchivesLeaveThePhraseDataClosed)
{
    const PhraseFiles good = writephrasefiles(phraserows(), 0, "test speech");
    AudioBytes cut = good.types;
    cut.resize(20);
    const struct {
        const char* file;
        AudioBytes bytes;
    } cases[] = {
        {"PHRS.HDR", AudioBytes(64, 0x41)},
        {"TYPE.PBK", AudioBytes(64, 0)},
        {"TYPE.PBK", cut},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ", " << c.bytes.size() << " bytes");
        audclosephrasedata();
        putphrases(phraserows());
        put(std::string("AUDIO/PHRS/") + c.file, c.bytes);
        audopenphrasedata();
        EXPECT_EQ(audphrasedataopen(), 0);
        EXPECT_EQ(audphrasevariants(0), 0);
        EXPECT_EQ(audsayevent(0, -1, 5, 0, 1), 0);
        EXPECT_EQ(audaddsentencephrase(5, 0, 1), 0);
        EXPECT_EQ(audspeechview().free, 8);
    }
    // Whole files open again.
    putphrases(phraserows());
    audopenphrasedata();
    EXPECT_EQ(audphrasevariants(5), 2);
}

// A phrase record whose sample asks for a play type the mixer has not is
// refused by the bank, and never reaches the mixer's fatal report.
// A phrase record whose sample the mixer cannot start (a play type it has
// not, a coding without a decoder) is refused, not played into a fatal
// report.
struct Unplayable {
    const char* what;
    int32_t playtype;
    int compression;
    int32_t loopend;
};

class UnplayablePhrase : public Speech, public ::testing::WithParamInterface<Unplayable> {};

TEST_P(UnplayablePhrase, IsNotPlayed)
{
    const Unplayable& c = GetParam();
    PatchSpec p;
    PatchRegion r;
    r.count = 224 * 20;
    r.data.assign(static_cast<size_t>(r.count) * 2, 0x10);
    r.tags = {{0, c.playtype}};
    r.compression = c.compression;
    if (c.loopend >= 0) {
        r.loopstart = 0;
        r.loopend = c.loopend;
    }
    p.regions.push_back(r);
    std::vector<std::vector<PhraseVariantSpec>> rows = phraserows();
    rows[5] = {{0, writepatch(p)}};
    putphrases(rows);
    start();
    ASSERT_EQ(audaddsentencephrase(5, 0, 1), 1);
    audflushsentence();
    frames(3);
    EXPECT_EQ(audsentenceplaying(), 0);
    audstopcommentary();
    EXPECT_EQ(audspeechview().free, 8);
}

INSTANTIATE_TEST_SUITE_P(Speech, UnplayablePhrase,
                         ::testing::Values(Unplayable{"playtype3", 3, 0, -1}, Unplayable{"secondcoding", 1, 2, -1},
                                           Unplayable{"packedvoicelooped", 1, 8, 200}),
                         [](const ::testing::TestParamInfo<Unplayable>& i) { return std::string(i.param.what); });

TEST_F(Speech, WithoutItsInfoFileSpeechStaysOff)
{
    std::filesystem::remove(root.str() + "/Install/AUDIO/PHRS/PHRS.INF");
    ASSERT_EQ(audinit(), 1);
    EXPECT_EQ(audspeechloaded(), 0);
    EXPECT_EQ(audspeechversion(), nullptr);
    EXPECT_EQ(audsayevent(0, -1, 5, 0, 1), 0);
    EXPECT_EQ(audaddsentencephrase(5, 0, 1), 0);
    EXPECT_EQ(audsaynamenow(1, 0), 0);
    // The phrase data still opens: the other background loads need it.
    EXPECT_EQ(audphrasedataopen(), 1);
}

TEST_F(Speech, ASentenceIsReadAtOnceAndPlayedByTheFlush)
{
    start();
    EXPECT_STREQ(audspeechversion(), "test speech");
    ASSERT_EQ(audaddsentencephrase(5, 0, 1), 1);
    ASSERT_EQ(audaddsentencephrase(6, 1, 1), 1);
    EXPECT_EQ(audspeechview().ready[1].loaded, 1);
    EXPECT_EQ(audflushsentence(), 1);
    AudSpeechView v = audspeechview();
    EXPECT_EQ(rows(v.playing), (Rows{5, 6}));
    EXPECT_EQ(audsentenceplaying(), 1);
    EXPECT_EQ(SNDphrasesqueued(), 2);
}

// An event phrase still loading when the sentence is flushed is called off,
// not left to complete into a request that is free again.
TEST_F(Speech, AFlushDropsAnEventPhraseStillLoading)
{
    start();
    ASSERT_EQ(audsayevent(0, -1, 5, 0, 1), 1);
    ASSERT_EQ(audaddsentencephrase(6, 0, 1), 1);
    audflushsentence();
    AudSpeechView v = audspeechview();
    EXPECT_EQ(rows(v.playing), (Rows{6}));
    EXPECT_EQ(v.free, 7);
    ASSERT_TRUE(idle());
    EXPECT_EQ(audspeechview().free, 7);
}

struct Names : Speech {
    SquadRecord squads[2] = {};
    PlayerInfo players[2][2] = {};
    void SetUp() override
    {
        Speech::SetUp();
        for (int side = 0; side < 2; side++) {
            squads[side].places[0] = {1, 0, 0, 0, uint16_t(100 + side * 10)};
            squads[side].places[1] = {0, 0, 0, 0, uint16_t(101 + side * 10)};
            for (int k = 0; k < 2; k++) {
                players[side][k].id = uint16_t(100 + side * 10 + k);
                tourgetsetup(side)->players[k] = &players[side][k];
            }
            tourgetsetup(side)->squad = &squads[side];
        }
        for (int id : {18, 26})
            put("AUDIO/TEAM/A_T00" + std::to_string(id) + ".PBK",
                writesoundpack(1, {{"name", 0, shortpatch(5)}, {"second", 0, shortpatch(6)}}));
        for (int id : {100, 101, 110, 111}) {
            std::vector<SoundPackSpec> names;
            for (int e = 0; e < 6; e++)
                names.push_back({"n" + std::to_string(e), 0, shortpatch(5)});
            put("AUDIO/PLRS/P00" + std::to_string(id) + ".PBK", writesoundpack(3, names));
        }
    }
    void TearDown() override
    {
        for (int side = 0; side < 2; side++) {
            tourgetsetup(side)->squad = nullptr;
            for (int k = 0; k < 2; k++)
                tourgetsetup(side)->players[k] = nullptr;
        }
        Speech::TearDown();
    }
    static int packs(int group)
    {
        int n = 0;
        for (int id = 0; id < 200; id++)
            n += audfindpack(group, id) != nullptr;
        return n;
    }
};

TEST_F(Names, ATeamAgainstItselfHasOneTeamNamePack)
{
    start();
    audloadteamnames();
    audloadplayernames();
    EXPECT_EQ(packs(1), 2);
    EXPECT_EQ(packs(3), 4);
    audunloadteamnames();
    audunloadplayernames();
    EXPECT_EQ(packs(1), 0);
    EXPECT_EQ(packs(3), 0);

    teams[1].id = 18;
    tourgetsetup(1)->squad = &squads[0];
    audloadteamnames();
    audloadplayernames();
    EXPECT_EQ(packs(1), 1);
    EXPECT_NE(audfindpack(1, 18), nullptr);
    EXPECT_EQ(packs(3), 2);
}

// A phrase with names plays them in its type's order: the player's name
// before it, the teams' names after it.
TEST_F(Names, PhrasesSayTheNamesTheirTypeAsksFor)
{
    start();
    audloadteamnames();
    audloadplayernames();
    ASSERT_EQ(audsayevent(110, 1, 3, 0, 1), 1);
    ASSERT_TRUE(loaded());
    audservicespeech();
    EXPECT_EQ(SNDphrasesqueued(), 2);
    EXPECT_EQ(audspeechview().playing[0].phrase, 1);   // after the name
    audstopcommentary();
    ASSERT_EQ(audsayevent(0, -1, 4, 0, 1), 1);
    ASSERT_TRUE(loaded());
    audservicespeech();
    EXPECT_EQ(SNDphrasesqueued(), 3);
    EXPECT_EQ(audspeechview().playing[0].phrase, 0);   // before both names
    // A name at once only while nothing is said or waiting.
    audstopcommentary();
    ASSERT_EQ(audsayevent(0, -1, 5, 0, 1), 1);
    EXPECT_EQ(audsaynamenow(110, 2), 0);
    audstopcommentary();
    EXPECT_EQ(audsaynamenow(110, 2), 1);
    EXPECT_EQ(audsentenceplaying(), 1);
    EXPECT_EQ(audsaynamenow(999, 0), 0);
}

// ---- front-end speech ---------------------------------------------------------

struct FrontEnd : Speech {
    void SetUp() override
    {
        Speech::SetUp();
        fespeechclearcandidates();
        fespeechclearmarks();
    }
    void TearDown() override
    {
        fespeechclose();
        Speech::TearDown();
    }
    void open()
    {
        start();
        fespeechopen();
        ASSERT_EQ(fespeechisopen(), 1);
    }
    bool played()
    {
        return settle([] { return fespeechbusy() == 0; });
    }
};

TEST_F(FrontEnd, TeamPhrases)
{
    EXPECT_EQ(fespeechteamphrase(815), 207);
    EXPECT_EQ(fespeechteamphrase(86), 161);
    EXPECT_EQ(fespeechteamphrase(704), 214);
    EXPECT_EQ(fespeechteamphrase(1), 161);
}

TEST_F(FrontEnd, CandidatesByRangeAndFilter)
{
    struct Case {
        int range, kind;
        int32_t language;
        std::vector<int32_t> stored;
    } cases[] = {
        {0, 2, 0, {1, 2, 3, 4, 5}},
        {1, 3, 0, {10}},           // 5..8 are no standings lines
        {2, 3, 1, {13, 15}},       // nor is 10 in language 1
        {2, 3, 0, {11, 13, 15}},
        {1, 2, 3, {6, 7, 8, 9}},   // 9 is no schedule line in language 3
        {30, 0, 0, {42}},
        {29, 2, 0, {}},            // its next start lies lower
        {33, 2, 0, {}},
        {59, 2, 0, {}},            // past the table
        {-1, 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " kind " << c.kind << " language " << c.language);
        speechlanguage = c.language;
        fespeechclearcandidates();
        fespeechaddcandidates(c.range, c.kind);
        ASSERT_EQ(fespeechcandidatecount(), int(c.stored.size()));
        // Every pick is one of the stored values.
        for (int i = 0; i < 20; i++) {
            const int pick = fespeechpickcandidate();
            if (c.stored.empty())
                EXPECT_EQ(pick, -1);
            else
                EXPECT_NE(std::find(c.stored.begin(), c.stored.end(), pick), c.stored.end()) << pick;
        }
    }
}

TEST_F(FrontEnd, AFullCandidateListTakesNoMore)
{
    for (int r = 0; r < 8; r++)
        fespeechaddcandidates(r, 0);
    EXPECT_EQ(fespeechcandidatecount(), 40);
    fespeechaddcandidates(20, 0);
    EXPECT_EQ(fespeechcandidatecount(), 40);
}

TEST_F(FrontEnd, ScreensAreMarkedWhateverTheCase)
{
    fespeechmarkscreen("FeSched");
    EXPECT_EQ(fespeechscreenmarked("FESCHED"), 1);
    EXPECT_EQ(fespeechscreenmarked("fesched"), 1);
    EXPECT_EQ(fespeechscreenmarked("feschedx"), 0);
    fespeechclearmarks();
    EXPECT_EQ(fespeechscreenmarked("fesched"), 0);
}

// Team 815 has a line of its own in language 1, read instead of its name
// pack; elsewhere its name pack is looked for, and a missing file ends the
// play so that a later one may start.
TEST_F(FrontEnd, Team815InLanguageOnePlaysTheFixedLine)
{
    put("AUDIO/team/A_FE_USA.SMP", shortpatch(20));
    put("AUDIO/pbp/schedule/A_sch007.smp", shortpatch(20));
    open();
    speechlanguage = 1;   // keeps voice A
    fespeechpickvoice();
    ASSERT_EQ(fespeechvoicea(), 1);

    speechlanguage = 0;
    fespeechsetslot(0, FESPEECH_TEAMNAME, 815);
    fespeechplay();
    ASSERT_TRUE(played());
    EXPECT_EQ(fespeechstarted(), 0);
    EXPECT_EQ(audsentenceplaying(), 0);

    speechlanguage = 1;
    fespeechsetslot(1, FESPEECH_SCHEDULE, 7);
    fespeechplay();
    ASSERT_TRUE(played());
    EXPECT_EQ(fespeechstarted(), 1);
    EXPECT_EQ(audsentenceplaying(), 1);
    EXPECT_EQ(SNDphrasesqueued(), 2);
    // A play is refused while the sentence is heard.
    fespeechplay();
    EXPECT_EQ(fespeechbusy(), 0);
    fespeechclose();
    EXPECT_EQ(audsentenceplaying(), 0);
    EXPECT_EQ(audfindpack(1, 0), nullptr);
}

TEST_F(FrontEnd, AMissingSampleEndsThePlay)
{
    put("AUDIO/pbp/standing/A_std003.smp", shortpatch(20));
    put("AUDIO/pbp/standing/A_std009.smp", shortpatch(20));
    open();
    fespeechsetslot(0, FESPEECH_STANDINGS, 3);
    fespeechsetslot(1, FESPEECH_STANDINGS, 4);
    fespeechplay();
    EXPECT_EQ(fespeechbusy(), 1);
    ASSERT_TRUE(played());
    EXPECT_EQ(fespeechstarted(), 0);
    // The next play may start, and reads both.
    fespeechsetslot(1, FESPEECH_STANDINGS, 9);
    fespeechplay();
    ASSERT_TRUE(played());
    EXPECT_EQ(fespeechstarted(), 1);
    EXPECT_EQ(SNDphrasesqueued(), 2);
}

}  // namespace

namespace {

// With speech loaded the commentary gets the speech entries, except in
// practice and a shoot-out, which only learn the variant counts.
TEST_F(Speech, TheMatchHooksHandOverSpeechByGameType)
{
    start();
    for (const auto& [type, slots] : {std::pair{GAMETYPE_FRIENDLY, 0x3Du}, std::pair{GAMETYPE_PRACTICE, 0x4u},
                                       std::pair{GAMETYPE_SHOOTOUT, 0x4u}}) {
        matchstate.gametype = type;
        audinstallmatchhooks();
        EXPECT_EQ(cmtinstalledhooks(CMTHOOKS_SPEECH), slots) << type;
        audremovematchhooks();
    }
    matchstate.gametype = 0;
}

}  // namespace
