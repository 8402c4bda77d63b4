// The demo match on our own data set, played in-process through playmatch in
// software with the game's audio on the sound library's mixer: what a player
// hears of its part, mixed a hundredth of a second at a time as the sound
// driver's service mixes it, against what the match did meanwhile.
#if defined(VAROVM_GAME_DIR) && defined(VAROVM_SOUNDKIT_SOURCE)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/audio.h"
#include "audio/commentary.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/servetick.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/restarts.h"
#include "soundkit/kit.h"
#include "soundkit/kitcheck.h"
#include "demoharness.h"
#include "demomatch.h"
#include "rig.h"

namespace {

constexpr int RATE = 22050;
constexpr int TICKSAMPLES = 224;   // what one serve mixes

// What was heard, and where in it the match's moments fell.
struct Heard {
    std::vector<int16_t> left, right;
    // Per serve: whether a phrase of the commentary was playing.
    std::vector<bool> speaking;
    size_t kickoff = 0;   // the first step in play
    size_t timeup = 0;    // the end of the part's time
    bool playing = false;
};
Heard* heard;

void soundeachframe(void*)
{
    Heard& h = *heard;
    // The frame took the four timer ticks that made its step due.
    for (int i = 0; i < 4; i++) {
        servetick(&h.left, &h.right);
        h.speaking.push_back(audsentenceplaying() || !audspeechview().playing.empty());
        timerticks++;
        systemticks++;
    }
    if (!h.kickoff && matchstate.restartkind == RESTART_INPLAY)
        h.kickoff = h.left.size();
    if (!h.timeup && (matchstate.endflags & ENDFLAG_TIMEUP))
        h.timeup = h.left.size();
}

// Amplitude of `hz` in a stretch of samples (Goertzel): a full-scale sine
// gives 32767.
double strength(const int16_t* s, size_t n, double hz)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / RATE);
    double a = 0, b = 0;
    for (size_t i = 0; i < n; i++) {
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    return std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) * 2 / double(n);
}

double rms(const int16_t* s, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The commentator's band of the mix, 300 Hz to 3.4 kHz: what a listener
// follows the words by.
std::vector<int16_t> speechband(const std::vector<int16_t>& s)
{
    synth::Wave w(s.begin(), s.end());
    synth::highpass(w, 300);
    synth::lowpass(w, 3400);
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); i++)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(w[i]), -32768L, 32767L));
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class DemoSound : public DemoHarness {
protected:
    Heard h;
    bool audio = false;

    void SetUp() override
    {
        // No timer runs: the match's steps fall due by the frames' own timer
        // ticks, and the audio's short waits (two ticks as the music stops)
        // pass on the real clock.
        openharness(VAROVM_GAME_DIR, false);
        if (IsSkipped() || HasFatalFailure())
            return;
        shuttimer();
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(3 * 1024 * 1024);
        ASSERT_EQ(audinit(), 1);
        audio = true;
        heard = &h;
        run.whole = true;
        run.framebound = 20000;
        run.eachframe = soundeachframe;
    }
    void TearDown() override
    {
        if (audio)
            audshutdown();
        iSNDsetplatform(nullptr);
        heard = nullptr;
        closeharness();
    }
};

// The referee's whistle is heard at the kick-off and as the time runs out,
// well above what the whistle's pitch holds through the rest of the part;
// the crowd is heard through every second of it.
TEST_F(DemoSound, TheWhistlesAndTheCrowdAreHeard)
{
    std::vector<double> pitches;
    soundkit::Kit kit;
    kit.source = VAROVM_SOUNDKIT_SOURCE;
    for (const soundkit::EffectSignature& e : soundkit::effectsignatures(kit))
        if (e.kind.rfind("whistle", 0) == 0)
            pitches.push_back(e.hz);
    ASSERT_FALSE(pitches.empty());
    aisetservices(&gamematchservices);
    EXPECT_EQ(demomatch::play(run, 26, 29), 0);
    ASSERT_FALSE(run.boundreached) << "the part never ended";
    ASSERT_GT(h.kickoff, 0u);
    ASSERT_GT(h.timeup, h.kickoff);
    ASSERT_GE(h.left.size(), h.timeup + 2 * RATE);
    // A tenth of a second at a time: its loudness, and the strongest of the
    // whistles' pitches in it.
    constexpr size_t SLICE = RATE / 10;
    std::vector<double> loud, whistle;
    for (size_t at = 0; at + SLICE <= h.left.size(); at += SLICE) {
        loud.push_back(rms(&h.left[at], SLICE));
        double w = 0;
        for (double hz : pitches)
            w = std::max(w, strength(&h.left[at], SLICE, hz));
        whistle.push_back(w);
    }
    std::vector<double> sorted = whistle;
    std::sort(sorted.begin(), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    auto strongest = [&](size_t from, size_t to) {
        double w = 0;
        for (size_t i = from / SLICE; i < to / SLICE && i < whistle.size(); i++)
            w = std::max(w, whistle[i]);
        return w;
    };
    // The referee blows a moment before the ball is played.
    const double atkickoff = strongest(h.kickoff - 3 * RATE, h.kickoff + RATE);
    const double attimeup = strongest(h.timeup - RATE, h.timeup + 2 * RATE);
    std::printf("whistle usual %.1f at the kick-off %.1f at time up %.1f\n", usual, atkickoff, attimeup);
    EXPECT_GT(atkickoff, 5 * usual);
    EXPECT_GT(attimeup, 5 * usual);
    // The crowd from the line-up to the end: no tenth of a second is quiet.
    const double quietest = *std::min_element(loud.begin() + 10, loud.begin() + long(h.timeup / SLICE));
    std::printf("quietest tenth %.1f\n", quietest);
    EXPECT_GT(quietest, 200.0);
    // Nothing clips: the crowd, the whistles, the effects and the commentary
    // together stay below full scale on both sides.
    size_t full = 0;
    int loudest = 0;
    for (const std::vector<int16_t>* side : {&h.left, &h.right})
        for (int16_t v : *side) {
            full += v == 32767 || v == -32768;
            loudest = std::max(loudest, std::abs(int(v)));
        }
    std::printf("loudest sample %d, crowd %.1f (median tenth)\n", loudest, median(loud));
    EXPECT_EQ(full, 0u) << "samples at full scale";
}

// The commentary speaks during play, and what it says is heard over the
// crowd: the mix while a phrase plays is louder than while none does.
TEST_F(DemoSound, TheCommentaryIsHeardDuringPlay)
{
    aisetservices(&gamematchservices);
    EXPECT_EQ(demomatch::play(run, 26, 29), 0);
    ASSERT_FALSE(run.boundreached) << "the part never ended";
    ASSERT_GT(h.timeup, h.kickoff);
    std::vector<double> saying, quiet;
    const std::vector<int16_t> band = speechband(h.left);
    for (size_t i = h.kickoff / TICKSAMPLES; i < h.timeup / TICKSAMPLES && i < h.speaking.size(); i++)
        (h.speaking[i] ? saying : quiet).push_back(rms(&band[i * TICKSAMPLES], TICKSAMPLES));
    ASSERT_FALSE(quiet.empty());
    // Some seconds of words in the minute of play.
    EXPECT_GT(saying.size(), 300u);
    if (saying.empty())
        return;
    // In the commentator's band: the words' own loudness is what the mix
    // holds while they are said less what it holds otherwise.
    const double said = median(saying), unsaid = median(quiet);
    const double over = 10 * std::log10(std::max(said * said / (unsaid * unsaid) - 1, 1e-3));
    std::printf("commentary %zu of %zu hundredths, median loudness %.1f against %.1f: the words %.1f dB over the rest\n",
                saying.size(), saying.size() + quiet.size(), said, unsaid, over);
    if (!soundkit::phrasesspoken(VAROVM_GAME_DIR))
        GTEST_SKIP() << "the data build had no espeak-ng: the phrases are silent";
    // The words stand well over the crowd and the match's own sounds: about
    // three times their loudness, more or less by the phrases and crowd
    // patterns the minute's draws pick (9.6 dB with this minute's).
    EXPECT_GT(over, 9.0);
}

}  // namespace
#endif
