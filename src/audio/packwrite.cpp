/*
 * Builds sound pack images in memory by nesting archives. entryarchive turns the specs into headed
 * entries of one "BIGF" archive; writepatternarchive returns that as it stands, writesoundpack
 * puts a pack header in front, and writereactionarchive wraps one such pack per reaction in an
 * outer archive. An empty vector means failure and is passed up through each level.
 */
#include "audio/packwrite.h"

#include "audio/audio.h"
#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

namespace {

// The archive of pack entries: each the 20-byte entry header (handles -1,
// bank index 0, the phrase kind) and its patch or sequence.
std::vector<uint8_t> entryarchive(const std::vector<SoundPackSpec>& entries)
{
    std::vector<BigWriteEntry> big;
    for (const SoundPackSpec& e : entries) {
        // The zero fill covers every header field not written below.
        std::vector<uint8_t> data(SOUNDPACKENTRY_HEADERSIZE, 0);
        writele32(data.data() + 6, 0xFFFFFFFFu);
        writele32(data.data() + 10, 0xFFFFFFFFu);
        writele16(data.data() + SOUNDPACKENTRY_KINDOFFSET, e.phrasekind);
        data.insert(data.end(), e.patch.begin(), e.patch.end());
        big.push_back({e.name, std::move(data)});
    }
    std::vector<uint8_t> archive;
    if (!buildbigfile(BIGFILE_BIGF, big, archive))
        return {};
    return archive;
}

}  // namespace

std::vector<uint8_t> writesoundpack(int group, const std::vector<SoundPackSpec>& entries)
{
    const std::vector<uint8_t> archive = entryarchive(entries);
    // Without this check a failed build would come back as a bare header that looks like a pack.
    if (archive.empty())
        return {};
    std::vector<uint8_t> image(SOUNDPACK_HEADERSIZE, 0);
    writele32(image.data() + SOUNDPACK_GROUPOFFSET, static_cast<uint32_t>(group));
    image.insert(image.end(), archive.begin(), archive.end());
    return image;
}

std::vector<uint8_t> writepatternarchive(const std::vector<SoundPackSpec>& patterns)
{
    return entryarchive(patterns);
}

std::vector<uint8_t> writereactionarchive(const std::vector<std::vector<SoundPackSpec>>& reactions)
{
    std::vector<BigWriteEntry> big;
    for (size_t r = 0; r < reactions.size(); ++r) {
        std::vector<uint8_t> pack = writesoundpack(0, reactions[r]);
        // One reaction that fails empties the whole result, since skipping it would move later
        // reactions to a lower entry position.
        if (pack.empty())
            return {};
        big.push_back({"react" + std::to_string(r), std::move(pack)});
    }
    std::vector<uint8_t> archive;
    if (!buildbigfile(BIGFILE_BIGF, big, archive))
        return {};
    return archive;
}
