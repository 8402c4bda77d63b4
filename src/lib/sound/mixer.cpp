// The software mixer (see mixer.h).
#include "lib/sound/mixer.h"

#include <algorithm>
#include <cstring>

#include "lib/core/fatal.h"
#include "lib/sound/reverb.h"

namespace {

// Mixes the active voices block by block: each one is decoded, resampled and added to a dry mix
// and a reverb send, then the reverb's output joins the mix and the result is converted for
// output. iSNDmixinit comes first, as it fills the function table the other steps draw on. The
// voices share one decode buffer and one resample buffer, so a voice's frames must be accumulated
// before the next is decoded. Gain changes are spread over frames, and a stopped voice leaves its
// fade in the mix buffers. Nothing here takes a lock, so callers must keep calls from overlapping.
constexpr const char* SOURCE = "win\\smixer";
constexpr int REVERB_IDLE = 500;   // blocks without a send after which the reverb rests
// Four floats are 16 bytes, so decoded data starts on a 16-byte boundary like the buffer itself. A
// mono voice uses only the last two of them.
constexpr int FRONT = 4;           // floats in front of decoded data: two remembered stereo frames

MixerTable table;
MixVoice voices[MIX_VOICES];
alignas(16) float mixbuffer[MIX_BLOCK * 2];
alignas(16) float decodebuffer[FRONT + MIX_DECODEFRAMES * 2];
alignas(16) float resamplebuffer[MIX_BLOCK * 2];
alignas(16) float sendbuffer[MIX_BLOCK * 2];
alignas(16) float workbuffer[MIX_BLOCK];

FreeChannelFn freechannel;
OutputFn output;
int outputbytes;    // per block of 256 frames
int outputrate;
// Starts at the limit, so the reverb rests until the first send.
int reverbidle = REVERB_IDLE;
uint32_t reverbblocks;
// Adds the reverb's mono result to both sides of the mix, at gains set once in iSNDmixinit.
AccState reverbadd;
AccumulateFn reverbaddop;
SetGainsFn reverbaddgains;
// A stop between blocks fades the voice out into the start of the mix and
// send buffers; these say how far, so that a fade longer than the next block
// goes on into the block after.
int mixwritten, sendwritten;
// Tells the next block that a stop left frames in the send buffer, so the reverb runs even if no
// active voice sends.
bool sendpending;

// Fills the leavemmx entry, which iSNDmixstop calls without a null check.
void nothing() {}

// Decoders stand in groups of three, one-shot, looped and streamed, and the group bases must agree
// with those in decoderslot. Entries not set stay null, which marks a combination as not playable:
// looped voxpack, for example, comes to 27 + 1 = 28 and has no decoder.
MixerTable maketable()
{
    MixerTable t{};
    const int formats[4] = {SND_FORMAT_8MONO, SND_FORMAT_8STEREO, SND_FORMAT_16MONO, SND_FORMAT_16STEREO};
    for (int i = 0; i < 4; ++i) {
        t.decoder[3 * i] = pcmoneshot(formats[i]);
        t.decoder[3 * i + 1] = pcmlooped(formats[i]);
        t.decoder[3 * i + 2] = pcmstreamed(formats[i]);
        // The formats alternate mono and stereo, so odd indices are stereo.
        const bool stereo = i & 1;
        t.accinit[i] = stereo ? iSNDaccinitstereo : iSNDaccinitmono;
        t.resamplelow[i] = stereo ? iSNDresampleinitneareststereo : iSNDresampleinitnearestmono;
        t.resamplehigh[i] = stereo ? iSNDresampleinitlinearstereo : iSNDresampleinitlinearmono;
    }
    t.decoder[12] = adpcmoneshotmono;
    t.decoder[13] = adpcmloopedmono;
    t.decoder[14] = adpcmstreamedmono;
    t.decoder[15] = adpcmoneshotstereo;
    t.decoder[16] = adpcmloopedstereo;
    t.decoder[17] = adpcmstreamedstereo;
    t.decoder[24] = voxpackoneshot;
    t.decoder[27] = voxpackoneshot;
    t.decoder[29] = voxpackstreamed;
    t.output[0] = iSNDoutput8mono;
    t.output[1] = iSNDoutput8stereo;
    t.output[2] = iSNDoutput16mono;
    t.output[3] = iSNDoutput16stereo;
    t.clear = iSNDclearbuffer;
    t.leavemmx = nothing;
    t.mixbuffer = mixbuffer;
    t.decodebuffer = decodebuffer;
    t.resamplebuffer = resamplebuffer;
    t.frameshift = 1;
    t.mmxactive = 0;
    return t;
}

void filltable()
{
    table = maketable();
}

// Output format and bytes per block from the format byte; false without one.
bool setoutputformat(int word)
{
    // The first match wins, so with several format bits set 16-bit stereo is preferred. The last
    // column is 256 frames times the frame size: 256 * 2 channels * 2 bytes = 1024.
    static const int ORDER[4][3] = {{SND_FORMAT_16STEREO, 3, 1024},
                                    {SND_FORMAT_8STEREO, 1, 512},
                                    {SND_FORMAT_16MONO, 2, 512},
                                    {SND_FORMAT_8MONO, 0, 256}};
    for (const auto& f : ORDER)
        if (word & f[0]) {
            output = table.output[f[1]];
            outputbytes = f[2];
            return true;
        }
    return false;
}

bool setoutputrate(int word)
{
    static const int RATES[6][2] = {{0x20, 44100}, {0x10, 32000}, {0x08, 22050},
                                    {0x04, 16000}, {0x02, 11025}, {0x01, 8000}};
    // The rate bits are the second byte of the word, and the highest rate present wins: 0x2000
    // gives 0x20, which is 44100 Hz.
    const int bits = (word >> 8) & 0xFF;
    for (const auto& r : RATES)
        if (bits & r[0]) {
            outputrate = r[1];
            return true;
        }
    return false;
}

// The range is symmetric, so gain / 127 stays within -1..1 and the result fits an int8_t.
int clampgain(int gain)
{
    return std::clamp(gain, -127, 127);
}

// The reverb accumulator's gain: the send level times the mean of the target
// gains, so a sound panned away or turned down sends less.
void updatesend(MixVoice& v)
{
    // A send level of 100 with targets 80 and 40 gives a mean of 60 and 6000 >> 7 = 46. The
    // highest result is (127 * 127) >> 7 = 126, which fits. The new send gain applies at once,
    // while the dry gains walk to their targets.
    const int mean = (v.targetleft + v.targetright) >> 1;
    v.effectivesend = v.sendlevel == 0 ? 0 : static_cast<int8_t>((v.sendlevel * mean) >> 7);
    v.sendsetgains(&v.send, v.effectivesend, v.effectivesend);
}

// Only the targets change here; ramp moves the current gains while it mixes, which avoids a click.
void settargets(MixVoice& v, int left, int right)
{
    v.targetleft = static_cast<int8_t>(clampgain(left));
    v.targetright = static_cast<int8_t>(clampgain(right));
    v.leftstep = v.currentleft < v.targetleft ? 1 : -1;
    v.rightstep = v.currentright < v.targetright ? 1 : -1;
}

// Moves the gains one step a frame towards their targets, mixing one output
// frame per step from `at` on; returns the frames produced.
int ramp(MixVoice& v, int frames, int at, bool* sent)
{
    // Both sides move in the same frame, so going from (0, 0) to (100, 50) takes 100 frames, with
    // the right side steady after 50. Every frame passes through decoder and resampler singly
    // because its gains differ from the last.
    int r = 0;
    while (r < frames && (v.currentleft != v.targetleft || v.currentright != v.targetright)) {
        if (v.currentleft != v.targetleft)
            v.currentleft = static_cast<int8_t>(v.currentleft + (v.currentleft < v.targetleft ? 1 : -1));
        if (v.currentright != v.targetright)
            v.currentright = static_cast<int8_t>(v.currentright + (v.currentright < v.targetright ? 1 : -1));
        v.drysetgains(&v.dry, v.currentleft, v.currentright);
        float* source = decodebuffer + FRONT;
        // The count is worked out as an argument, so it is stored before resample needs it. When
        // decoding fails, the frame is not counted and the caller gets the number mixed so far.
        if (v.decode(v.decoderstatepointer, v.count(&v.resampler, 1), source) < 0)
            break;
        // Set again for each frame, because at a step of 1.0 the resampler points it at the
        // decoded data instead.
        float* frame = resamplebuffer;
        v.resample(&v.resampler, 1, source, &frame);
        v.dryaccumulate(&v.dry, 1, frame, mixbuffer + 2 * (at + r));
        if (v.effectivesend != 0) {
            v.sendaccumulate(&v.send, 1, frame, sendbuffer + 2 * (at + r));
            *sent = true;
        }
        ++r;
    }
    return r;
}

// After a block of n frames: a fade that reached past the block moves to the
// front for the next one; everything else is cleared.
void carryover(float* buffer, int n, int* written)
{
    // Take a fade of 100 frames and a block of 16: frames 16 to 99 move to the front, 84 remain,
    // and the 16 frames behind them are cleared. Without the clearing, the next block would add to
    // old sound, as voices are summed into the buffer. The two ranges can overlap, hence memmove.
    const int rest = *written > n ? *written - n : 0;
    if (rest > 0)
        std::memmove(buffer, buffer + 2 * n, size_t(rest) * 2 * sizeof(float));
    table.clear(buffer + 2 * rest, 2 * (std::max(n, *written) - rest));
    *written = rest;
}

// n is at most MIX_BLOCK, the size of the mix buffers.
void mixblock(int n, void* out)
{
    bool sent = sendpending;
    sendpending = false;
    for (int ch = 0; ch < MIX_VOICES; ++ch) {
        MixVoice& v = voices[ch];
        if (!v.active)
            continue;
        const int r = ramp(v, n, 0, &sent);
        // The ramp has already produced the whole block, so there is nothing left to decode for
        // this voice.
        if (r >= n)
            continue;
        const int rest = n - r;
        float* source = decodebuffer + FRONT;
        if (v.decode(v.decoderstatepointer, v.count(&v.resampler, rest), source) < 0) {
            // A negative decode result ends the voice. iSNDmixstop also reports the channel as
            // free.
            iSNDmixstop(ch);
            continue;
        }
        float* frames = resamplebuffer;
        v.resample(&v.resampler, rest, source, &frames);
        v.dryaccumulate(&v.dry, rest, frames, mixbuffer + 2 * r);
        // Skipping silent sends keeps the flag false, which is what lets the reverb come to rest.
        if (v.effectivesend != 0) {
            v.sendaccumulate(&v.send, rest, frames, sendbuffer + 2 * r);
            sent = true;
        }
    }

    // The reverb's tail dies away within the 499 blocks after the last send;
    // then it costs nothing until the next.
    bool run;
    if (sent) {
        reverbidle = 0;
        run = true;
    } else {
        if (reverbidle < REVERB_IDLE)
            ++reverbidle;
        run = reverbidle < REVERB_IDLE;
    }
    // The reverb has to be added before the conversion to output. Its idle count runs on even
    // while it isn't ready.
    if (run && iSNDfxreverbready()) {
        iSNDfxsendmono(n, sendbuffer, workbuffer);
        iSNDfxreverb(n, workbuffer);
        reverbaddop(&reverbadd, n, workbuffer, mixbuffer);
        ++reverbblocks;
    }
    carryover(sendbuffer, n, &sendwritten);

    output(n, mixbuffer, out);
    // Must follow the conversion, since it clears or moves the frames just read.
    carryover(mixbuffer, n, &mixwritten);
}

// A voice that has finished is no longer valid, so later calls on its channel return -1 instead of
// touching old state.
bool valid(int channel)
{
    return channel >= 0 && channel < MIX_VOICES && voices[channel].active;
}

// Where a sample's decoder stands in the table, and the mixing functions'
// index of its format; a failure is one of the SLOT_ values.
enum { SLOT_NOFORMAT = -1, SLOT_MALFORMED = -2, SLOT_NOCOMPRESSION = -3, SLOT_NOPLAYTYPE = -4 };
// The slot is a group base plus the play type: 16-bit stereo ADPCM, streamed, gives 15 + 2 = 17,
// and looped 16-bit mono PCM gives 6 + 1 = 7. A loop end of 0 or less means one-shot, and streamed
// sounds ignore it.
int decoderslot(int format, int compression, int playtype, int loopend, int* index)
{
    int base;
    switch (format) {
    case SND_FORMAT_16MONO: *index = 2; base = 6; break;
    case SND_FORMAT_16STEREO: *index = 3; base = 9; break;
    case SND_FORMAT_8MONO: *index = 0; base = 0; break;
    case SND_FORMAT_8STEREO: *index = 1; base = 3; break;
    default:
        return SLOT_NOFORMAT;
    }
    switch (compression) {
    case SND_PCM:
        break;
    case SND_ADPCM:
    case SND_COMPRESS2:
    case SND_VOXPACK:
    case SND_VOXPACK9: {
        const bool mono = format == SND_FORMAT_16MONO;
        const bool voxpack = compression == SND_VOXPACK || compression == SND_VOXPACK9;
        // Compressed sounds must be 16-bit, and the voxpack kinds must also be mono.
        if (!mono && (voxpack || format != SND_FORMAT_16STEREO))
            return SLOT_MALFORMED;
        if (voxpack)
            base = 27;
        else if (compression == SND_ADPCM)
            base = mono ? 12 : 15;
        else
            base = mono ? 18 : 21;
        break;
    }
    default:
        return SLOT_NOCOMPRESSION;
    }
    if (playtype == SND_INMEMORY)
        return loopend > 0 ? base + 1 : base;
    if (playtype == SND_STREAMED)
        return base + 2;
    return SLOT_NOPLAYTYPE;
}

}  // namespace

// The table is filled before the format is chosen, because the output function is taken from it.
// Voices still active are dropped without a fade and without calling the free-channel function,
// which may be null.
int iSNDmixinit(int format, FreeChannelFn freechannelfn)
{
    filltable();
    freechannel = freechannelfn;
    if (!setoutputformat(format) || !setoutputrate(format))
        return -8;
    for (MixVoice& v : voices)
        v.active = 0;
    table.clear(mixbuffer, 2 * MIX_BLOCK);
    table.clear(sendbuffer, 2 * MIX_BLOCK);
    reverbidle = REVERB_IDLE;
    reverbblocks = 0;
    mixwritten = sendwritten = 0;
    sendpending = false;
    iSNDaccinitmono(&reverbadd, &reverbaddop, &reverbaddgains);
    // Gains of 127 pick the loop that adds without a multiply.
    reverbaddgains(&reverbadd, 127, 127);
    return 0;
}

// Voices keep the steps they were given, so after a change of rate they sound at another pitch
// until iSNDmixpitch sets new ones.
int iSNDmixsetformat(int format)
{
    if (!setoutputformat(format))
        return -8;
    return setoutputrate(format) ? 0 : -8;
}

// Uses a table of its own, built on the first call, so it can answer before iSNDmixinit. Changes
// made through iSNDmixtable don't affect it.
bool iSNDmixcanplay(int format, int compression, int playtype, int loopend)
{
    static const MixerTable decoders = maketable();
    int index = 0;
    const int slot = decoderslot(format, compression, playtype, loopend, &index);
    return slot >= 0 && decoders.decoder[slot] != nullptr;
}

int iSNDmixstart(int channel, int format, int compression, int playtype, const void* data, int bytes, int frames,
                 int loopstart, int loopend, int left, int right, int step, int quality, int send)
{
    if (channel < 0 || channel >= MIX_VOICES)
        return -8;
    MixVoice& v = voices[channel];
    // Cleared first, so a start that fails leaves the channel silent. A sound still playing there
    // is cut off without a fade.
    v.active = 0;
    v.decoderstatepointer = v.decoderstate;

    int index = 0;
    const int slot = decoderslot(format, compression, playtype, loopend, &index);
    switch (slot) {
    case SLOT_NOFORMAT:
        libfatal(SOURCE, __LINE__, "iSNDmixstart - UNSUPPORTED SAMPLE FORMAT.\n");
        return -15;
    case SLOT_MALFORMED:
        libfatal(SOURCE, __LINE__, "iSNDmixstart - MALFORMED SAMPLE.\n");
        return -7;
    case SLOT_NOCOMPRESSION:
        libfatal(SOURCE, __LINE__, "iSNDmixstart - UNSUPPORTED COMPRESSION TYPE.\n");
        return -15;
    case SLOT_NOPLAYTYPE:
        libfatal(SOURCE, __LINE__, "iSNDmixstart - UNSUPPORTED PLAY TYPE.\n");
        return -14;
    default:
        break;
    }
    const AccInitFn accinit = table.accinit[index];
    const ResampleInitFn resampleinit = quality <= 25 ? table.resamplelow[index] : table.resamplehigh[index];
    const DecoderInitFn decoder = table.decoder[slot];
    if (!decoder) {
        libfatal(SOURCE, __LINE__, "iSNDmixstart - CODEC NOT INITED.\n");
        return -14;
    }
    // A null data pointer goes to the decoder with a length of 0. The initialiser also supplies
    // the voice's decode and position functions.
    decoder(v.decoderstatepointer, static_cast<const uint8_t*>(data), data ? bytes : 0, frames, loopstart, loopend,
            &v.decode, &v.position);

    if (!accinit) {
        libfatal(SOURCE, __LINE__, "iSNDmixstart - MIXING FUNCTION NOT INITED.\n");
        return -14;
    }
    // Dry and send get separate states, since their gains differ though the source frames are the
    // same.
    accinit(&v.dry, &v.dryaccumulate, &v.drysetgains);
    accinit(&v.send, &v.sendaccumulate, &v.sendsetgains);
    if (!resampleinit) {
        libfatal(SOURCE, __LINE__, "iSNDmixstart - RESAMPLING FUNCTION NOT INITED.\n");
        return -14;
    }
    resampleinit(&v.resampler, &v.setstep, &v.count, &v.resample);
    // Comes after resampleinit, which writes this slot. A larger step makes each run ask for more
    // source frames, and these have to fit the decode buffer.
    v.setstep(&v.resampler, std::clamp(step, 0, MIX_MAXSTEP));

    // Current and target gains start equal, so a new sound begins at full level without a ramp.
    // The dry gains are therefore set directly below, as ramp sets them only while they move.
    v.currentleft = static_cast<int8_t>(clampgain(left));
    v.currentright = static_cast<int8_t>(clampgain(right));
    settargets(v, left, right);
    v.sendlevel = static_cast<uint8_t>(std::clamp(send, 0, 127));
    updatesend(v);
    v.drysetgains(&v.dry, v.currentleft, v.currentright);
    v.active = 1;
    return 0;
}

int iSNDmixvol(int channel, int left, int right)
{
    if (!valid(channel))
        return -1;
    MixVoice& v = voices[channel];
    settargets(v, left, right);
    updatesend(v);
    return 0;
}

int iSNDmixpitch(int channel, int step)
{
    if (!valid(channel))
        return -1;
    MixVoice& v = voices[channel];
    v.setstep(&v.resampler, std::clamp(step, 0, MIX_MAXSTEP));
    return 0;
}

int iSNDmixsend(int channel, int level)
{
    if (!valid(channel))
        return -1;
    MixVoice& v = voices[channel];
    v.sendlevel = static_cast<uint8_t>(std::clamp(level, 0, 127));
    updatesend(v);
    return 0;
}

// The fade is mixed here at once, from frame 0 of the buffers, so the voice can be reused straight
// away. It takes one frame per gain step, 127 at most. The send gain is deliberately not updated
// for the zero targets, so the reverb still receives the fade.
int iSNDmixstop(int channel)
{
    if (!valid(channel))
        return -1;
    MixVoice& v = voices[channel];
    settargets(v, 0, 0);
    bool sent = false;
    const int r = ramp(v, MIX_BLOCK, 0, &sent);
    // Several voices may stop before the next block; the longest fade decides how much is carried.
    mixwritten = std::max(mixwritten, r);
    if (sent) {
        sendpending = true;
        sendwritten = std::max(sendwritten, r);
    }
    table.leavemmx();
    // Cleared before the callback, so a callback that starts a new sound on this channel doesn't
    // have it switched off again.
    v.active = 0;
    if (freechannel)
        freechannel(channel);
    return 0;
}

// Returns -1 as well when the decoder gave no position function.
int iSNDmixposition(int channel)
{
    if (!valid(channel) || !voices[channel].position)
        return -1;
    return voices[channel].position(voices[channel].decoderstatepointer);
}

// A request for 608 frames is mixed as 256, 256 and 96. Only the last block can be short, so
// moving the output by a full block each time is right. Before an output format is set, nothing is
// written.
void iSNDmixbuf(void* out, int frames)
{
    if (frames % 16 != 0)
        libfatal(SOURCE, __LINE__, "iSNDmixbuf - FRAMES OF %i NOT A MULTIPLE OF 16.\n", frames);
    if (!output)
        return;
    uint8_t* o = static_cast<uint8_t*>(out);
    while (frames > 0) {
        mixblock(std::min(frames, MIX_BLOCK), o);
        frames -= MIX_BLOCK;
        o += outputbytes;
    }
}

int iSNDmixrate()
{
    return outputrate;
}

int iSNDmixactive(int channel)
{
    return valid(channel) ? 1 : 0;
}

// The table is live: a decoder placed in it serves later starts, while an output function is
// picked up only when the format is next set. iSNDmixinit refills it, so entries must be added
// after that call.
MixerTable& iSNDmixtable()
{
    return table;
}

uint32_t iSNDmixreverbblocks()
{
    return reverbblocks;
}
