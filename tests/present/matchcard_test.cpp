// A friendly played headless by the match runner over the install tree, its
// frames drawn through a 3D card that records every call and knows which
// textures are alive: the opening's cut and a cut during play reset the
// card's textures, and no frame after either draws with one the reset took
// away (the figures' materials, the ball, the lines, the pitch spots and the
// overlays all keep copies of texture handles).
#if defined(VAROVM_GAME_DIR)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cardrig.h"
#include "headlessfriendly.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/io/files.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "present/camera.h"
#include "present/fileslots.h"
#include "present/igpopups.h"
#include "present/matchframe.h"
#include "present/overlays.h"
#include "present/playmatch.h"
#include "present/rendersetup.h"
#include "present/texpages.h"
#include "present/transitions.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr int CUTSTEP = 600;
constexpr int LASTSTEP = 900;

struct CardWatch {
    cardrig::Card* card = nullptr;
    int step = 0;
    bool open = false;
    bool failed = false;
    int frames = 0, framesaftercut = 0;
    int textured = 0;        // texture selections naming a texture
    int errorcount = 0;
    std::string errors;      // the driver's first complaints, with the step
};
CardWatch* cardwatch;

void drawframe(CardWatch& w)
{
    flagviewchange();
    drawmatchframe();
    const std::string calls = w.card->takecalls();
    size_t at = 0;
    while ((at = calls.find("settexture ", at)) != std::string::npos) {
        at += 11;
        if (calls.compare(at, 2, "0\n") != 0)
            w.textured++;
    }
    for (size_t e = calls.find("error"); e != std::string::npos; e = calls.find("error", e + 1))
        if (w.errorcount++ < 5)
            w.errors += "step " + std::to_string(w.step) + ": " + calls.substr(e, calls.find('\n', e) - e) + "\n";
    w.frames++;
}

void cardstep(void*)
{
    CardWatch& w = *cardwatch;
    w.step++;
    timerticks += 3;
    if (w.failed || w.step > LASTSTEP)
        return;
    if (!w.open) {
        if (!loadmatchrender()) {
            ADD_FAILURE() << "missing " << getmissingmatchfile();
            w.failed = true;
            return;
        }
        openmatchscene();
        iginit(32, nullptr);
        matchcamera = camcreate(0, int32_t(matchstate.pitchsize));
        camupdateall(1);
        setclockdisplay(1);
        setscoredisplay(1);
        setradarmode(1);
        queuefade(TRANSITION_INMATCH, 0);
        w.card->takecalls();
        w.open = true;
        return;
    }
    if (w.step == CUTSTEP)
        runtransition(TRANSITION_CUT);
    if (w.step % 50 == 0 || w.step == CUTSTEP + 1) {
        drawframe(w);
        if (w.step > CUTSTEP)
            w.framesaftercut++;
    }
}

TEST(MatchCard, NoFrameDrawsWithATextureAResetTookAway)
{
    rig::startlibrary();
    if (!std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/common/aiseqs.tbi"))
        GTEST_SKIP() << "no install tree: make data";
    const MatchRenderSetup before = *getmatchrendersetup();
    cardrig::Card card;
    ASSERT_TRUE(card.open(1));
    rig::TestClock clock;
    ASSERT_NO_FATAL_FAILURE(headlessfriendly::openinstalltree());
    clock.start();
    timerticks = 1000;
    CardWatch watch;
    watch.card = &card;
    cardwatch = &watch;
    headlessfriendly::play(3, cardstep);
    EXPECT_FALSE(watch.failed);
    EXPECT_TRUE(watch.open);
    EXPECT_GT(watch.framesaftercut, 4);
    EXPECT_GT(watch.textured, 20 * watch.frames);
    EXPECT_EQ(watch.errorcount, 0) << watch.errors;
    if (watch.open) {
        camdestroy(matchcamera);
        matchcamera = nullptr;
        igclosepopups();
        closematchscene();
        // The scene's pictures are freed: a front-end wipe after the match
        // rebuilds the card's textures and must find none of the match's
        // pieces pointing at them.
        EXPECT_EQ(getpiececount(), 0);
        rebuildtextures();
    }
    cardwatch = nullptr;
    // The radar was off before the match: a later frame must not draw it
    // from the closed scene's pictures.
    setradarmode(0);
    restorematchsetup(&before);
    clock.stop();
    headlessfriendly::closeinstalltree();
    card.close();
}

}  // namespace
#endif
