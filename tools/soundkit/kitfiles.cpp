/*
 * Holds what the sound writers share: reading text sources, writing finished files and recording
 * faults. A writer passes Kit::text through table to get rows of words, builds its bytes and hands
 * them to Kit::put, which adds each written file to the kit's list. A fault sets a flag and
 * returns to the caller instead of stopping, so one run can report several problems. The remaining
 * functions wrap samples in a patch and turn timed events into sequence bytes.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "lib/io/crc.h"
#include "lib/sound/decoders.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/sequencewrite.h"
#include "soundkit/kit.h"

namespace soundkit {

bool Kit::put(const std::string& name, const std::vector<uint8_t>& bytes, const std::string& what, size_t limit)
{
    // A limit of 0 means no limit. The size is tested before the disk is touched, so an oversized
    // file is not written at all.
    if (limit && bytes.size() > limit) {
        fault(name + " is " + std::to_string(bytes.size()) + " bytes, over its buffer of " + std::to_string(limit));
        return false;
    }
    const std::filesystem::path path = std::filesystem::path(game) / name;
    std::error_code error;
    // The error code is not examined here: if the folder is missing, the stream below fails and
    // the fault is raised there.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last bytes, so it must come before the test of the stream or a full disk
    // could go unnoticed.
    out.close();
    if (!out) {
        fault("cannot write " + path.string());
        return false;
    }
    files.push_back({name, static_cast<uint32_t>(bytes.size()), crc16(bytes.data(), static_cast<uint32_t>(bytes.size())),
                     what});
    return true;
}

void Kit::fault(const std::string& message)
{
    std::fprintf(stderr, "soundkit: %s\n", message.c_str());
    failed = true;
}

std::string Kit::text(const std::string& name)
{
    std::ifstream in(std::filesystem::path(source) / "data" / name, std::ios::binary);
    if (!in) {
        fault("cannot read data/" + name);
        return {};
    }
    // Stream buffer iterators copy the raw bytes, white space included. After a failed read the
    // caller gets an empty text, which table turns into no rows.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::vector<std::string>> table(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            // A # opens a comment just where a word could start; inside a word or quotes it is
            // kept.
            if (c == '#')
                break;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            if (c == '"') {
                // Without a closing quote the word runs to the end of the line. An empty pair of
                // quotes still makes a word.
                const size_t end = line.find('"', i + 1);
                words.push_back(line.substr(i + 1, (end == std::string::npos ? line.size() : end) - i - 1));
                i = end == std::string::npos ? line.size() : end + 1;
                continue;
            }
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
        // Blank and comment lines add no row, so callers may read w[0] unchecked.
        if (!words.empty())
            rows.push_back(std::move(words));
    }
    return rows;
}

PatchSpec samplepatch(const std::vector<int16_t>& samples, int channels, bool adpcm, bool looped, int priority)
{
    PatchRegion r;
    // Frames, not samples: 2000 stereo samples give a count of 1000.
    const int count = static_cast<int>(samples.size() / size_t(channels));
    r.channels = channels;
    r.count = count;
    if (priority)
        r.tags.push_back({6, priority});
    // The loop end is the loop's last frame.
    if (looped) {
        r.loopstart = 0;
        r.loopend = count - 1;
    }
    if (adpcm) {
        r.compression = 7;
        r.data = adpcmencode(samples.data(), count, channels);
    } else {
        r.data = pcmwrite(samples.data(), count, channels == 2 ? SND_FORMAT_16STEREO : SND_FORMAT_16MONO);
    }
    PatchSpec p;
    p.regions.push_back(std::move(r));
    return p;
}

double patchseconds(const PatchSpec& patch)
{
    return patch.regions.empty() ? 0.0 : double(patch.regions[0].count) / patch.regions[0].rate;
}

}  // namespace soundkit

namespace soundkit {

std::vector<uint8_t> timedsequence(std::vector<TimedEvent> timeline)
{
    // The sort is stable, so events equal in both tick and order keep the sequence in which they
    // were added.
    std::stable_sort(timeline.begin(), timeline.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    SequenceWriter seq;
    for (size_t i = 0; i < timeline.size(); ++i) {
        // The wait byte in front of an event holds the gap to the next one, up to 255. A gap of
        // 600 becomes 255 here, then controller events carrying 255 and 90.
        int wait = i + 1 < timeline.size() ? timeline[i + 1].tick - timeline[i].tick : 0;
        seq.bytes.push_back(static_cast<uint8_t>(std::min(wait, 255)));
        seq.bytes.insert(seq.bytes.end(), timeline[i].event.begin(), timeline[i].event.end());
        for (wait -= 255; wait > 0; wait -= 255)
            seq.controller(0, 0, 0, std::min(wait, 255));
    }
    seq.end();
    return seq.bytes;
}

void writeall(Kit& kit)
{
    writeeffects(kit);
    writecrowd(kit);
    writemusic(kit);
    writeanthemsandchants(kit);
    writespeech(kit);
    writetuning(kit);
}

}  // namespace soundkit
