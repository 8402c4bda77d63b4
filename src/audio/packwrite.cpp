#include "audio/packwrite.h"

#include "audio/audio.h"
#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

std::vector<uint8_t> writesoundpack(int group, const std::vector<SoundPackSpec>& entries)
{
    std::vector<BigWriteEntry> big;
    for (const SoundPackSpec& e : entries) {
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
    std::vector<uint8_t> image(SOUNDPACK_HEADERSIZE, 0);
    writele32(image.data() + SOUNDPACK_GROUPOFFSET, static_cast<uint32_t>(group));
    image.insert(image.end(), archive.begin(), archive.end());
    return image;
}
