// The mascot's sequences come from the install tree: any bytes that pass the
// sequence check must decode frame after frame, in order and out of it,
// writing exactly a frame's bytes and reading nothing past the file.
//
// An input is the sequence file. See tests/fuzzing.h for the two ways to run it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fe/viewer/viewerfiles.h"
#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "viewermodels.h"

namespace {

const char* checksequence(const uint8_t* data, size_t size)
{
    if (size > 512 * 1024)
        return nullptr;
    // The file's own bytes, so that a read past them is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint32_t nodes = checkviewersequence(file.data(), uint32_t(size), 0);
    if (!nodes)
        return size >= SQF_HEADER && std::memcmp(data, "EULZ", 4) == 0 && data[7] == 'F' && readle32(data + 8) &&
                       readle32(data + 8) <= SQF_MAXNODES && readle32(data + 12)
                   ? "a whole sequence refused"
                   : nullptr;
    const SqfInfo info = readsequenceinfo(file.data());
    auto decoder = std::make_unique<FrameDecoder>();
    initframedecoder(decoder.get(), file.data() + SQF_HEADER, uint32_t(size - SQF_HEADER), info.frames,
                     nodes * SQF_NODEBYTES);
    std::vector<uint8_t> frame(nodes * SQF_NODEBYTES);
    const uint32_t frames = std::min<uint32_t>(info.frames, 48);
    for (uint32_t i = 0; i < frames; i++)
        decodeframe(decoder.get(), i, frame.data());
    for (uint32_t i = 0; i < frames; i++)
        decodeframe(decoder.get(), (i * 7 + 3) % info.frames, frame.data());
    if (decodeframe(decoder.get(), info.frames, frame.data()) != 1)
        return "a frame past the end decoded";
    return nullptr;
}

std::vector<FuzzBytes> sequenceseeds()
{
    std::vector<FuzzBytes> seeds;
    for (uint32_t nodes : {1u, 3u, 68u}) {
        SqfSpec s;
        s.nodes = nodes;
        for (int f = 0; f < 5; f++) {
            std::vector<float> t(size_t(nodes) * 8);
            for (size_t k = 0; k < t.size(); k++)
                t[k] = float((k * 3 + size_t(f)) % 11) * 0.25f;
            s.frames.push_back(viewerframebytes(t));
        }
        seeds.push_back(buildviewersequence(s));
    }
    const std::string rest = viewertest::sequence(68, 3);
    seeds.emplace_back(rest.begin(), rest.end());
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ViewerSequenceFuzz, checksequence, sequenceseeds)
