// Sample writers (see samplewrite.h).
#include "lib/sound/samplewrite.h"

#include <algorithm>
#include <cmath>

#include "lib/core/bytes.h"

namespace {

// Turns 16-bit samples into PCM bytes or ADPCM blocks. For ADPCM, each channel's 28 samples are
// tried with all 52 pairs of filter and shift, and the pair with the least squared error is packed
// into the block. The encoder carries each channel's decoder history from block to block, so
// blocks must be encoded in playing order with one encoder per sound.
struct Choice {
    int filter = 0, shift = 0;
    // Negative until a first trial has been kept.
    double error = -1.0;
    uint8_t nibbles[ADPCM_BLOCK_FRAMES] = {};
    AdpcmHistory history;
};

// The best filter and shift for one channel's 28 samples (stride apart),
// starting from `history`; each sample takes the nibble whose reconstruction
// is nearest, judged by the decoder's own arithmetic.
Choice bestfit(const int16_t* samples, int stride, const AdpcmHistory& history)
{
    Choice best;
    for (int filter = 0; filter < 4; ++filter) {
        for (int shift = 0; shift <= 12; ++shift) {
            Choice trial;
            trial.filter = filter;
            trial.shift = shift;
            trial.error = 0.0;
            AdpcmHistory h = history;
            // The error can only grow, so a trial stops once it reaches the best so far. Being no
            // smaller, it is not kept, and its unfinished nibbles are dropped.
            for (int i = 0; i < ADPCM_BLOCK_FRAMES && (best.error < 0 || trial.error < best.error); ++i) {
                const double target = samples[i * stride];
                // The prediction alone (nibble 0), then the nearest step.
                AdpcmHistory probe = h;
                const double predicted = adpcmsample(0, filter, shift, &probe);
                // One nibble step is worth 4096 / 2^shift: at shift 2 a difference of 2100 gives
                // 2100 * 4 / 4096, rounded to 2.
                const int guess = static_cast<int>(std::lround((target - predicted) * (1 << shift) / 4096.0));
                int pick = 0;
                double pickerror = -1.0;
                // Tries the guess and its neighbours within the signed nibble range; a guess of 20
                // leaves just 7.
                for (int n = std::clamp(guess - 1, -8, 7); n <= std::clamp(guess + 1, -8, 7); ++n) {
                    AdpcmHistory t = h;
                    const double d = adpcmsample(n & 15, filter, shift, &t) - target;
                    if (pickerror < 0 || d * d < pickerror) {
                        pickerror = d * d;
                        pick = n;
                    }
                }
                // Only the chosen nibble advances the running history; the candidates worked on
                // copies.
                adpcmsample(pick & 15, filter, shift, &h);
                trial.nibbles[i] = static_cast<uint8_t>(pick & 15);
                trial.error += pickerror;
            }
            trial.history = h;
            if (best.error < 0 || trial.error < best.error)
                best = trial;
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> pcmwrite(const int16_t* samples, int frames, int format)
{
    const int channels = (format == SND_FORMAT_8STEREO || format == SND_FORMAT_16STEREO) ? 2 : 1;
    const bool wide = format == SND_FORMAT_16MONO || format == SND_FORMAT_16STEREO;
    // A negative frame count gives an empty result.
    const size_t n = static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(channels);
    std::vector<uint8_t> out(n * (wide ? 2 : 1));
    // 8-bit output keeps the signed high byte: 0x1234 becomes 0x12, and -32768 becomes 0x80.
    for (size_t i = 0; i < n; ++i) {
        if (wide)
            writele16(&out[2 * i], static_cast<uint16_t>(samples[i]));
        else
            out[i] = static_cast<uint8_t>(samples[i] >> 8);
    }
    return out;
}

void adpcmencodeblock(AdpcmEncoder* encoder, const int16_t* frames, int count, uint8_t* out)
{
    const int channels = encoder->channels == 2 ? 2 : 1;
    // Zero-filled, so a short last block is padded with silence.
    int16_t block[ADPCM_BLOCK_FRAMES * 2] = {};
    std::copy(frames, frames + std::clamp(count, 0, ADPCM_BLOCK_FRAMES) * channels, block);
    Choice choice[2];
    for (int c = 0; c < channels; ++c) {
        choice[c] = bestfit(block + c, channels, encoder->history[c]);
        encoder->history[c] = choice[c].history;
    }
    if (channels == 1) {
        // Filter in the high nibble, shift in the low: 2 and 5 give 0x25. Each later byte holds
        // two samples, the earlier one high.
        out[0] = static_cast<uint8_t>(choice[0].filter << 4 | choice[0].shift);
        for (int i = 0; i < ADPCM_BLOCK_FRAMES / 2; ++i)
            out[1 + i] = static_cast<uint8_t>(choice[0].nibbles[2 * i] << 4 | choice[0].nibbles[2 * i + 1]);
        return;
    }
    // Stereo pairs the two filters, then the two shifts, then one sample of each channel per byte,
    // first channel high.
    out[0] = static_cast<uint8_t>(choice[0].filter << 4 | choice[1].filter);
    out[1] = static_cast<uint8_t>(choice[0].shift << 4 | choice[1].shift);
    for (int i = 0; i < ADPCM_BLOCK_FRAMES; ++i)
        out[2 + i] = static_cast<uint8_t>(choice[0].nibbles[i] << 4 | choice[1].nibbles[i]);
}

std::vector<uint8_t> adpcmencode(const int16_t* samples, int frames, int channels)
{
    AdpcmEncoder encoder;
    encoder.channels = channels == 2 ? 2 : 1;
    const int blockbytes = encoder.channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK;
    std::vector<uint8_t> out(adpcmbytes(frames, encoder.channels));
    // A partial last block is still written whole.
    for (int at = 0, b = 0; at < frames; at += ADPCM_BLOCK_FRAMES, ++b)
        adpcmencodeblock(&encoder, samples + static_cast<size_t>(at) * encoder.channels,
                         std::min(ADPCM_BLOCK_FRAMES, frames - at), &out[static_cast<size_t>(b) * blockbytes]);
    return out;
}
