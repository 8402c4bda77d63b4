// Writers of the streamer's files (see streamfilewrite.h).
#include "lib/sound/streamfilewrite.h"

#include <algorithm>
#include <cmath>

#include "lib/core/bytes.h"
#include "lib/io/streamwrite.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/decoders.h"
#include "lib/sound/samplewrite.h"

namespace {

// Whole frames only: 22050 Hz at 15 chunks a second gives 1470. The inner limit avoids a division
// by zero, and the outer one keeps the chunk loop in writestreamfile moving forward.
int framesperchunk(const StreamFileSpec& layout)
{
    return std::max(layout.rate / std::max(layout.chunkspersecond, 1), 1);
}

int soundformat(const StreamFileSpec& layout)
{
    if (layout.bits == 8)
        return layout.channels == 2 ? SND_FORMAT_8STEREO : SND_FORMAT_8MONO;
    return layout.channels == 2 ? SND_FORMAT_16STEREO : SND_FORMAT_16MONO;
}

}  // namespace

void putstreamfileheader(std::vector<uint8_t>& out, const StreamFileSpec& layout)
{
    PatchRegion r;
    r.tags = {{0, 2}, {27, layout.chunkspersecond}};
    // ADPCM is encoded from 16-bit samples, so the bits setting is ignored for it.
    r.bits = layout.compression == 7 ? 16 : layout.bits;
    r.channels = layout.channels;
    r.compression = layout.compression;
    r.rate = layout.rate;
    PatchSpec p;
    p.regions = {r};
    p.headersize = false;
    const std::vector<uint8_t> patch = writepatch(p);
    putstreamchunk(out, "SCHl", patch.data(), static_cast<uint32_t>(patch.size()));
}

// Each ADPCM chunk moves the encoder's history on, so the chunks of one file must be written in
// order with the same encoder.
void putstreamfiledata(std::vector<uint8_t>& out, const StreamFileSpec& layout, const int16_t* samples, int frames,
                       AdpcmEncoder* encoder)
{
    std::vector<uint8_t> data;
    if (layout.compression == 7) {
        // The decoder starts each chunk from the history written in front of
        // it, as 16-bit samples: the encoder goes on from the same values.
        data.resize(8);
        // Both channels' places are filled even for mono, where the second repeats the first. Each
        // channel takes four bytes, the previous sample and then the older one.
        for (int ch = 0; ch < 2; ++ch) {
            AdpcmHistory& h = encoder->history[std::min(ch, encoder->channels - 1)];
            // Rounding in the encoder itself keeps it level with the decoder: 100.6 becomes 101 on
            // both sides. The clamp comes first because a value outside 16 bits could not be
            // converted.
            h.previous = std::nearbyint(std::clamp(h.previous, -32768.0f, 32767.0f));
            h.older = std::nearbyint(std::clamp(h.older, -32768.0f, 32767.0f));
            writele16(&data[size_t(4 * ch)], static_cast<uint32_t>(static_cast<int16_t>(h.previous)));
            writele16(&data[size_t(4 * ch + 2)], static_cast<uint32_t>(static_cast<int16_t>(h.older)));
        }
        const int block = layout.channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK;
        // A short last block still takes its full size in bytes; the frame count in the chunk
        // tells how much of it counts.
        for (int at = 0; at < frames; at += ADPCM_BLOCK_FRAMES) {
            const size_t where = data.size();
            data.resize(where + size_t(block));
            adpcmencodeblock(encoder, samples + size_t(at) * size_t(layout.channels),
                             std::min(ADPCM_BLOCK_FRAMES, frames - at), &data[where]);
        }
    } else {
        data = pcmwrite(samples, frames, soundformat(layout));
    }
    putstreamword(out, "SCDl", static_cast<uint32_t>(frames), data.data(), static_cast<uint32_t>(data.size()));
}

std::vector<uint8_t> writestreamfile(const int16_t* samples, int frames, const StreamFileSpec& layout)
{
    std::vector<uint8_t> out;
    putstreamfileheader(out, layout);
    const int per = framesperchunk(layout);
    // Rounds up, to match the number of passes of the loop below: 5000 frames at 1470 a chunk give
    // 4 chunks, the last with 590 frames.
    const int chunks = (std::max(frames, 0) + per - 1) / per;
    putstreamword(out, "SCCl", static_cast<uint32_t>(chunks));
    // One encoder serves the whole file, so the prediction carries across chunk borders.
    AdpcmEncoder encoder;
    encoder.channels = layout.channels;
    for (int at = 0; at < frames; at += per)
        putstreamfiledata(out, layout, samples + size_t(at) * size_t(layout.channels), std::min(per, frames - at),
                          &encoder);
    // Offset 0 is a valid loop to the start of the file, so only a negative value means no loop.
    if (layout.loopoffset >= 0)
        putstreamword(out, "SCLl", static_cast<uint32_t>(layout.loopoffset));
    else
        putstreamend(out);
    return out;
}
