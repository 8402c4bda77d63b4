// The mascot: loading its sequences within the budget, its requests and its
// step machine, and the ball it shows or puts away.
#include "lib/core/maths.h"
#include "viewertest.h"

namespace {

using viewertest::Viewer;

struct Mascot : Viewer {
    void start(const std::vector<int>& missing = {}, uint32_t frames = 4, size_t padding = 0)
    {
        putmodel("fe\\lpolybf.mdl", viewertest::mascotmodel());
        putsequences(frames, padding, missing);
        loadviewerscene(VIEWER_MASCOT);
        ASSERT_NE(getviewerscene(VIEWER_MASCOT)->modeldata, nullptr);
        setvieweractive(VIEWER_MASCOT, 1);
    }
    static int row() { return getmascotstate().row; }
    // Steps until the row is another one; false when it never changes.
    static bool untilchange(int limit = 3000)
    {
        const int from = row();
        for (int i = 0; i < limit; i++) {
            advancemascot();
            if (row() != from)
                return true;
        }
        return false;
    }
    static bool untilrow(int want, int limit = 5000)
    {
        for (int i = 0; i < limit && row() != want; i++)
            advancemascot();
        return row() == want;
    }
    // Pixels of the colour in the mascot's corner of a fresh drawing.
    static int drawn(uint32_t rgb)
    {
        beginsurface();
        drawviewerscene(VIEWER_MASCOT);
        const uint32_t want = viewercolour(rgb, 16);
        int n = 0;
        for (int y = 240; y < 480; y++)
            for (int x = 440; x < 640; x++)
                n += pixel(x, y) == want;
        nullwindow();
        return n;
    }
};

// A load ends within the budget with every row it always takes, a drawn
// row's chain of next rows weighed with it; where the files outgrow the
// budget, the seed of the random choice decides which of the other rows come
// in, and where they all fit every seed takes them all.
TEST_F(Mascot, TheLoadEndsAndHoldsTheBudget)
{
    std::vector<int> all;
    for (int r = 0; r < MASCOT_ROWS; r++)
        all.push_back(r);
    struct Case {
        const char* what;
        std::vector<int> missing;
        size_t padding;
        bool everyrow;   // every row loads: all of them fit
        bool chance;     // two seeds take different rows
        size_t tail = 0; // more padding in the files of row 14's chain after it
    } cases[] = {
        {"every row present and all within the budget", {}, 0, true, false},
        {"some rows missing", {0, 3, 6, 10, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 47}, 0, false, false},
        {"files that soon reach the budget", {}, 70000, false, true},
        {"a chain whose later files break the budget", {}, 0, false, false, 420000},
        {"no sequence at all", all, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> chosen[2];
        for (int k = 0; k < 2; k++) {
            // The scene's own seed, then another.
            setmascotloadseed(k == 0 ? 0 : 5);
            const uint32_t before = largestfreemem();
            removesequences();
            putmodel("fe\\lpolybf.mdl", viewertest::mascotmodel());
            putsequences(4, c.padding, c.missing);
            if (c.tail) {
                for (int r : {15, 16})
                    put(getmascotrow(r)->file, viewertest::sequence(68, 4, c.tail));
            }
            loadviewerscene(VIEWER_MASCOT);
            ASSERT_NE(getviewerscene(VIEWER_MASCOT)->modeldata, nullptr);
            for (int m : c.missing)
                EXPECT_EQ(isvieweranimloaded(m), 0) << "row " << m;
            for (int r = 0; r < MASCOT_ROWS; r++) {
                const bool missing = std::find(c.missing.begin(), c.missing.end(), r) != c.missing.end();
                if ((getmascotrow(r)->loadclass == 1 || c.everyrow) && !missing) {
                    EXPECT_EQ(isvieweranimloaded(r), 1) << "row " << r;
                }
                if (isvieweranimloaded(r))
                    chosen[k].push_back(r);
            }
            // The sequences and the rest block hold the budget between them.
            const uint32_t held = getmascotsequencebytes();
            EXPECT_LT(held, MASCOT_BUDGET);
            EXPECT_EQ(held + getmascotleftbytes(), MASCOT_BUDGET);
            if (c.padding) {
                EXPECT_GT(held, MASCOT_BUDGET / 2);
            }
            freeviewerscene(VIEWER_MASCOT);
            EXPECT_EQ(largestfreemem(), before);
            for (int r = 0; r < MASCOT_ROWS; r++)
                EXPECT_EQ(isvieweranimloaded(r), 0);
        }
        EXPECT_EQ(chosen[0] != chosen[1], c.chance);
    }
}

TEST_F(Mascot, ShortOrForeignSequencesLeaveTheirRowsEmpty)
{
    putmodel("fe\\lpolybf.mdl", viewertest::mascotmodel());
    putsequences();
    put(getmascotrow(6)->file, viewertest::sequence(68, 4).substr(0, 47));
    put(getmascotrow(10)->file, viewertest::sequence(60, 4));
    loadviewerscene(VIEWER_MASCOT);
    EXPECT_EQ(isvieweranimloaded(6), 0);
    EXPECT_EQ(isvieweranimloaded(10), 0);
    EXPECT_EQ(isvieweranimloaded(7), 1);
    EXPECT_EQ(isvieweranimloaded(47), 1);
}

TEST_F(Mascot, WithoutSequencesTheMascotIsNotDrawn)
{
    std::vector<int> all;
    for (int r = 0; r < MASCOT_ROWS; r++)
        all.push_back(r);
    start(all);
    EXPECT_EQ(getviewerscene(VIEWER_MASCOT)->pose, nullptr);
    EXPECT_EQ(drawn(viewertest::BODY_COLOUR), 0);
    EXPECT_EQ(getmascotleftbytes(), MASCOT_BUDGET);
    advancemascot();   // steps on an empty mascot are harmless
}

// The rows drawn at a load come from the mascot's own generator alone: the
// library's, which the menus draw from, changes none of them.
TEST_F(Mascot, TheRowsDrawnAtALoadAreTheMascotsOwn)
{
    std::vector<int> drawn[2];
    for (int i = 0; i < 2; i++) {
        seedrandom(i ? 987654321u : 1u);
        start();
        for (int r = 0; r < MASCOT_ROWS; r++)
            if (getmascotrow(r)->loadclass == 0 && isvieweranimloaded(r))
                drawn[i].push_back(r);
        freeviewerscene(VIEWER_MASCOT);
    }
    EXPECT_FALSE(drawn[0].empty());
    EXPECT_EQ(drawn[0], drawn[1]);
}

TEST_F(Mascot, RequestsDriveTheStepMachine)
{
    start();
    // The random rows are drawn from the generator seeded with 11.
    ASSERT_EQ(isvieweranimloaded(18), 1);
    enum Op { CHECK, COMMAND, UNTILCHANGE, UNTILROW, STEP };
    struct Line {
        Op op;
        int value;
        std::vector<int> rows;   // the rows allowed after it (empty: any)
        int ball;                // -1: any
        int request;             // -1: any
    } script[] = {
        {CHECK, 0, {47}, 1, 46},
        {COMMAND, 27, {47}, 1, 27},        // idle: stored
        {COMMAND, 46, {47}, 1, 46},        // 46 takes a stored request back
        {COMMAND, 27, {47}, 1, 27},
        {UNTILCHANGE, 0, {18}, 1, 46},     // the idle row ends, the request starts row 18
        {COMMAND, 13, {18}, 1, 46},        // mid-animation: ignored
        {COMMAND, 21, {18}, 1, 46},        // never with the ball
        {UNTILCHANGE, 0, {6, 47}, 0, 46},  // row 18 puts the ball away
        {UNTILROW, 47, {47}, 0, 46},
        {COMMAND, 16, {47}, 0, 46},        // without the ball: only the listed ones
        {COMMAND, 21, {47}, 0, 21},
        {UNTILCHANGE, 0, {10}, 0, 46},
        {STEP, 1, {10}, 1, 46},            // row 10 brings the ball back
        {COMMAND, 14, {10}, 1, 46},
        {COMMAND, 46, {10}, 1, 46},
        {UNTILROW, 47, {47}, 1, 46},
        {COMMAND, 19, {47}, 1, 19},
        {UNTILCHANGE, 0, {6}, 1, 46},
        {UNTILROW, 7, {7}, 1, 46},
        {UNTILROW, 8, {8}, 1, 46},
        {COMMAND, 35, {8}, 1, 46},         // the outro is not idle either
        {UNTILCHANGE, 0, {47}, 1, 46},
    };
    int line = 0;
    for (const Line& l : script) {
        SCOPED_TRACE("line " + std::to_string(line++));
        switch (l.op) {
        case CHECK:
            break;
        case COMMAND:
            sendviewercommand(VIEWER_MASCOT, l.value);
            break;
        case UNTILCHANGE:
            ASSERT_TRUE(untilchange());
            break;
        case UNTILROW:
            ASSERT_TRUE(untilrow(l.value));
            break;
        case STEP:
            for (int i = 0; i < l.value; i++)
                advancemascot();
            break;
        }
        const MascotState s = getmascotstate();
        if (!l.rows.empty()) {
            EXPECT_NE(std::find(l.rows.begin(), l.rows.end(), s.row), l.rows.end()) << "row " << s.row;
        }
        if (l.ball >= 0) {
            EXPECT_EQ(s.ballflag, l.ball);
        }
        if (l.request >= 0) {
            EXPECT_EQ(s.request, l.request);
        }
    }
}

TEST_F(Mascot, ALoopRowPlaysOnceAndOnceMorePerCount)
{
    start();
    sendviewercommand(VIEWER_MASCOT, 19);
    ASSERT_TRUE(untilrow(6));
    const int count = getmascotstate().loopcounter;
    EXPECT_GE(count, 5);
    EXPECT_LE(count, 9);
    ASSERT_TRUE(untilrow(7));
    int plays = 1, last = getmascotstate().frame;
    while (row() == 7) {
        advancemascot();
        const int f = getmascotstate().frame;
        plays += row() == 7 && f < last;
        last = f;
    }
    EXPECT_EQ(plays, count + 1);
    EXPECT_EQ(row(), 8);
}

TEST_F(Mascot, ARequestForAMissingRowFallsBackToRow6OrIdle)
{
    start({0, 9});
    for (int command : {13, 20}) {
        ASSERT_TRUE(untilrow(47));
        sendviewercommand(VIEWER_MASCOT, command);
        ASSERT_EQ(getmascotstate().request, command);
        while (row() == 47 && getmascotstate().request == command)
            advancemascot();
        const MascotState s = getmascotstate();
        if (s.row == 6) {
            EXPECT_TRUE(s.loopcounter == 4 || s.loopcounter == 5) << s.loopcounter;
        } else {
            EXPECT_EQ(s.row, 47);
            EXPECT_TRUE(s.loopcounter == 1 || s.loopcounter == 2) << s.loopcounter;
        }
    }
}

// The rows that put the ball away, and the command that asks for each.
struct BallCase {
    int command, row;
};

struct MascotBall : Mascot, ::testing::WithParamInterface<BallCase> {};

TEST_P(MascotBall, TheBallStaysAwayUntilRow10Plays)
{
    start();
    EXPECT_GT(drawn(viewertest::BALL_COLOUR), 0);
    sendviewercommand(VIEWER_MASCOT, GetParam().command);
    ASSERT_TRUE(untilchange());
    if (!isvieweranimloaded(GetParam().row)) {
        // Not among the rows drawn at load: row 6 or the idle row instead,
        // and the ball stays.
        EXPECT_TRUE(row() == 6 || row() == 47) << row();
        EXPECT_EQ(getmascotstate().ballflag, 1);
        return;
    }
    ASSERT_EQ(row(), GetParam().row);
    ASSERT_TRUE(untilchange());
    EXPECT_EQ(getmascotstate().ballflag, 0);
    EXPECT_EQ(drawn(viewertest::BALL_COLOUR), 0);
    EXPECT_GT(drawn(viewertest::BODY_COLOUR), 0);
    ASSERT_TRUE(untilrow(47));
    for (int i = 0; i < 20; i++)
        advancemascot();
    EXPECT_EQ(drawn(viewertest::BALL_COLOUR), 0);
    ASSERT_TRUE(untilrow(47));
    sendviewercommand(VIEWER_MASCOT, 21);
    ASSERT_TRUE(untilchange());
    ASSERT_EQ(row(), 10);
    advancemascot();
    EXPECT_GT(drawn(viewertest::BALL_COLOUR), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, MascotBall, ::testing::Values(BallCase{16, 3}, BallCase{27, 18}, BallCase{34, 27}));

// The leftmost column of the colour in the mascot's corner; -1 when none.
int leftmost(uint32_t rgb)
{
    Viewer::beginsurface();
    drawviewerscene(VIEWER_MASCOT);
    const uint32_t want = viewercolour(rgb, 16);
    int left = -1;
    for (int x = 440; x < 640 && left < 0; x++)
        for (int y = 240; y < 480; y++)
            if (Viewer::pixel(x, y) == want) {
                left = x;
                break;
            }
    nullwindow();
    return left;
}

TEST_F(Mascot, EachStepShowsTheNextFrameOfTheSequence)
{
    putmodel("fe\\lpolybf.mdl", viewertest::mascotmodel());
    putsequences();
    // The idle row: frame k moves every node k units to the right.
    SqfSpec idle;
    idle.nodes = 68;
    idle.eye[2] = 40;
    for (int k = 0; k < 4; k++)
        idle.frames.push_back(viewertest::restframe(68, float(k)));
    put(getmascotrow(MASCOT_IDLE)->file, fetest::bytes(buildviewersequence(idle)));
    loadviewerscene(VIEWER_MASCOT);
    setvieweractive(VIEWER_MASCOT, 1);
    ASSERT_EQ(row(), MASCOT_IDLE);
    int x[6];
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(getmascotstate().frame, i + 1);
        x[i] = leftmost(viewertest::BODY_COLOUR);
        ASSERT_GE(x[i], 0) << "step " << i;
        advancemascot();
    }
    // Frames 1, 2, 3, 0, 1, 2: a unit is about 7.2 pixels at the mascot's camera.
    for (int i : {1, 2, 4, 5})
        EXPECT_NEAR(x[i] - x[i - 1], 7, 1) << "step " << i;
    EXPECT_NEAR(x[2] - x[3], 21, 1);
    EXPECT_EQ(x[4], x[0]);
}

TEST_F(Mascot, TheMascotBoxIsWidenedMoreUpAndDown)
{
    start();
    drawn(viewertest::BODY_COLOUR);
    const ViewerBox box = getviewerbox(VIEWERBOX_MASCOT, 0);
    ASSERT_TRUE(box.valid);
    EXPECT_LT(box.left, 568);
    EXPECT_GT(box.right, 568);
    LayoutObject object{};
    invalidatemascotbox(&object);
    EXPECT_EQ(object.x, box.left - 5);
    EXPECT_EQ(object.y, box.top - 20);
    EXPECT_EQ(object.x + object.width - 1, box.right + 5);
    EXPECT_EQ(object.y + object.height - 1, box.bottom + 20);
}

}  // namespace
