/*
 * Turns the sound files of an install tree into CheckedFile records and prints a report from them.
 * check gets its records from checktree, which lists the files and hands each path to checkfile;
 * that loads the file whole and picks one format checker by extension or path ending. Checkers
 * that meet a patch pass it to checkpatch, which decodes it to 16-bit samples, while the stream
 * checker decodes its chunks itself. A checker stops at the first fault it meets and describes it
 * in error, so a record can still hold sounds gathered before the fault, and error has to be read
 * first.
 */
#include "soundkit/kitcheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/audio.h"
#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "lib/sound/banks.h"
#include "lib/sound/decoders.h"

namespace soundkit {

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened comes back as an empty vector, the same as a file without bytes, so
// callers test for emptiness or let a later size check fail.
Bytes readall(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 16-bit samples of an ADPCM sample from silence, block by block as the
// decoders read it.
std::vector<int16_t> decodeadpcm(const uint8_t* data, size_t bytes, int frames, int channels)
{
    // Sized once: what the blocks leave short stays silent.
    std::vector<int16_t> out(size_t(frames) * size_t(channels), 0);
    // Both channels start from zero and the history carries over from block to block, so blocks
    // have to be decoded in order.
    AdpcmHistory history[2] = {};
    const size_t block = channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK;
    float pcm[2 * ADPCM_BLOCK_FRAMES];
    size_t filled = 0;
    // Stops at the first block that is not wholly present, or once the wanted frames are filled,
    // so extra bytes after the sample do no harm.
    for (size_t at = 0; at + block <= bytes && filled < out.size(); at += block) {
        adpcmdecodeblock(data + at, channels, history, pcm);
        // The last block usually decodes to more frames than are left; the surplus is dropped here
        // so that filled never passes the end of out.
        const size_t n = std::min(size_t(ADPCM_BLOCK_FRAMES * channels), out.size() - filled);
        // The decoder yields floats that can overshoot 16 bits. Clamping after rounding keeps a
        // value such as 32770 at 32767, where a bare cast would wrap it to a negative sample.
        for (size_t i = 0; i < n; ++i)
            out[filled++] = static_cast<int16_t>(std::clamp(std::lround(pcm[i]), -32768L, 32767L));
    }
    return out;
}

}  // namespace

// Adds durations, not sample counts, so sounds of different rates mix correctly: 44100 frames at
// 22050 Hz and 4000 frames at 8000 Hz give 2.5 seconds. A sound with rate 0 adds nothing.
double CheckedFile::seconds() const
{
    double s = 0;
    for (const CheckedSound& c : sounds)
        s += c.seconds();
    return s;
}

// The sound of a patch whose sample offsets count from `base`; false when
// the patch is damaged.
bool checkpatch(const uint8_t* patch, size_t size, const uint8_t* base, size_t basesize, CheckedSound& out)
{
    // Runs before the tags are read, since the region reader below walks the patch bytes. The
    // patch and the sample data are passed as separate ranges because in a bank the data lies
    // elsewhere in the file.
    if (iSNDcheckpatch(patch, size, base, basesize) != 0)
        return false;
    RegionReader reader(patch, patch + size);
    RegionTags r;
    // Only the first region is looked at, and it has to carry a sample.
    if (!reader.next(&r) || !r.sample)
        return false;
    const SampleTags s = iSNDsampletags(r.sample, patch + size);
    out.channels = s.channels;
    out.compression = s.compression;
    out.rate = s.rate;
    out.frames = s.count;
    // Without a loop, loopstart and loopend keep their -1. With one, both ends are inclusive: in a
    // sample of 100 frames a loop of 0..99 passes and 0..100 is refused. This is the one failure
    // that fills fault; the others leave it empty and the caller words the error.
    if (s.looped) {
        out.loopstart = s.loopstart;
        out.loopend = s.loopend;
        // The loop end names the loop's last frame, which lies in the data.
        if (s.loopend >= s.count || s.loopstart < 0 || s.loopstart > s.loopend) {
            out.fault = "its loop " + std::to_string(s.loopstart) + ".." + std::to_string(s.loopend) +
                        " does not lie within its " + std::to_string(s.count) + " frames";
            return false;
        }
    }
    // Tested before the subtraction below, which is unsigned and would wrap to a huge room for an
    // offset past the end.
    if (s.offset > basesize)
        return false;
    const uint8_t* data = base + s.offset;
    const size_t room = basesize - s.offset;
    // Compression 7 is decoded as ADPCM and compression 0 with 16 bits is copied as little-endian
    // PCM. Other combinations count as unplayable.
    if (s.compression == 7) {
        if (adpcmbytes(s.count, s.channels) > room)
            return false;
        out.samples = decodeadpcm(data, room, s.count, s.channels);
    } else if (s.compression == 0 && s.bits == 16) {
        const size_t n = size_t(s.count) * size_t(s.channels);
        // Two bytes per sample, so 100 stereo frames need 400 bytes from the offset on.
        if (2 * n > room)
            return false;
        out.samples.resize(n);
        for (size_t i = 0; i < n; ++i)
            out.samples[i] = static_cast<int16_t>(readle16(data + 2 * i));
    } else {
        return false;
    }
    // A sample of no frames counts as silent too, since all_of is true for an empty range.
    out.silent = std::all_of(out.samples.begin(), out.samples.end(), [](int16_t v) { return v == 0; });
    return true;
}

namespace {

// Walks the bank's table of 4-byte entries, which starts at byte 12 in version 2 and at byte 20 in
// version 4. Sounds are named by table index, so a name still points at its entry when empty
// entries before it were skipped.
void checkbank(const Bytes& image, CheckedFile& f)
{
    if (image.size() < 12 || std::memcmp(image.data(), "BNKl", 4) != 0 || (image[4] != 2 && image[4] != 4)) {
        f.error = "not a bank of version 2 or 4";
        return;
    }
    f.signature = "BNKl";
    const int version = image[4];
    const size_t count = readle16(image.data() + 6);
    const size_t table = version == 4 ? 20 : 12;
    f.entries = int(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = table + 4 * i;
        // The count comes from the file, so each entry is bounded before it is read; this also
        // covers a version 4 image shorter than its 20-byte header.
        if (entry + 4 > image.size()) {
            f.error = "entry table cut short";
            return;
        }
        const int32_t distance = static_cast<int32_t>(readle32(image.data() + entry));
        // Zero marks an entry without a patch. It still counts in entries, which can therefore
        // exceed the number of sounds.
        if (distance == 0)
            continue;
        // The distance is signed and counts from the entry itself, not from the start of the file.
        // In version 2, entry 3 sits at 12 + 4 * 3 = 24, so a distance of 100 puts its patch at
        // 124. The sum is 64-bit so that it cannot overflow before the range test.
        const int64_t at = int64_t(entry) + distance;
        CheckedSound s;
        s.name = "#" + std::to_string(i);
        // Sample offsets inside a bank's patch count from the start of the bank, hence the whole
        // image as base.
        if (at < 0 || at >= int64_t(image.size()) ||
            !checkpatch(image.data() + at, image.size() - size_t(at), image.data(), image.size(), s)) {
            f.error = "patch " + std::to_string(i) + (s.fault.empty() ? " is damaged" : ": " + s.fault);
            return;
        }
        f.sounds.push_back(std::move(s));
    }
}

}  // namespace

bool archiveentries(const uint8_t* image, size_t size, std::vector<std::pair<std::string, Bytes>>& out)
{
    // The size test comes first so that the signature can be compared on an image of any length,
    // even an empty one.
    if (size < 4 || std::memcmp(image, "BIGF", 4) != 0 || !bigimagefits(image, size))
        return false;
    const uint32_t n = countbigentries(image, uint32_t(size));
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t offset = 0, length = 0;
        // A null name makes the lookup go by index. Comparing length with size - offset, after
        // offset is known to be in range, avoids a sum that could wrap in 32 bits.
        if (!findbigentry(image, uint32_t(size), nullptr, int(i), &offset, &length) || offset > size ||
            length > size - offset)
            return false;
        char name[BIGENTRYNAME_MAX];
        getbigentryname(image, uint32_t(size), int(i), name);
        // The bytes are copied, so entries outlive the image. They are appended to what out
        // already holds, and after a false return out can contain the entries that came before the
        // bad one.
        out.push_back({name, Bytes(image + offset, image + offset + length)});
    }
    return true;
}

namespace {

// Accepts either of two signatures at the given position: "MIDx", or "MD" followed by a zero byte.
// Images with fewer than four bytes there are refused before anything is compared.
bool issequence(const Bytes& b, size_t at)
{
    return b.size() >= at + 4 && (std::memcmp(b.data() + at, "MIDx", 4) == 0 ||
                                  (std::memcmp(b.data() + at, "MD", 2) == 0 && b[at + 2] == 0));
}

// A sound pack (48-byte header, then an archive of patch entries), a pattern
// archive (entries holding sequences), or an archive of pattern packs.
void checkpack(const Bytes& image, CheckedFile& f)
{
    std::vector<std::pair<std::string, Bytes>> entries;
    // The image is tried as a bare archive first; a sound pack does not start with the archive
    // signature, so it falls through to the second attempt behind its header.
    if (archiveentries(image.data(), image.size(), entries)) {
        f.signature = "BIGF";
        f.entries = int(entries.size());
        for (const auto& [name, bytes] : entries) {
            // An entry is either one sequence behind its entry header or a whole pack of them. An
            // archive of three sequences and one pack of five gives 4 entries and 8 patterns.
            if (issequence(bytes, SOUNDPACKENTRY_HEADERSIZE)) {
                ++f.patterns;
                continue;
            }
            std::vector<std::pair<std::string, Bytes>> inner;
            if (bytes.size() < SOUNDPACK_HEADERSIZE ||
                !archiveentries(bytes.data() + SOUNDPACK_HEADERSIZE, bytes.size() - SOUNDPACK_HEADERSIZE, inner)) {
                f.error = "entry " + name + " is neither a pattern nor a pack of patterns";
                return;
            }
            for (const auto& [pattern, data] : inner) {
                if (!issequence(data, SOUNDPACKENTRY_HEADERSIZE)) {
                    f.error = "pattern " + name + "/" + pattern + " holds no sequence";
                    return;
                }
                ++f.patterns;
            }
        }
        return;
    }
    if (image.size() < SOUNDPACK_HEADERSIZE ||
        !archiveentries(image.data() + SOUNDPACK_HEADERSIZE, image.size() - SOUNDPACK_HEADERSIZE, entries)) {
        f.error = "neither a sound pack nor a pattern archive";
        return;
    }
    f.signature = "pack";
    f.entries = int(entries.size());
    for (const auto& [name, bytes] : entries) {
        CheckedSound s;
        s.name = name;
        // At least one byte has to follow the entry header. The patch is its own base here: its
        // sample offsets count from the byte after that header.
        if (bytes.size() <= SOUNDPACKENTRY_HEADERSIZE ||
            !checkpatch(bytes.data() + SOUNDPACKENTRY_HEADERSIZE, bytes.size() - SOUNDPACKENTRY_HEADERSIZE,
                        bytes.data() + SOUNDPACKENTRY_HEADERSIZE, bytes.size() - SOUNDPACKENTRY_HEADERSIZE, s)) {
            f.error = "entry " + name + (s.fault.empty() ? " holds no playable patch" : ": " + s.fault);
            return;
        }
        s.kind = static_cast<int>(readle16(bytes.data() + SOUNDPACKENTRY_KINDOFFSET));
        f.sounds.push_back(std::move(s));
    }
}

void checkcrowd(const Bytes& image, CheckedFile& f)
{
    // 360 bytes is the end of the fixed part: eight bed bytes from 32, sixteen event records of 16
    // bytes from 40, and sixteen curve offsets of 4 bytes from 296. The reads below rely on this
    // one test.
    if (image.size() < 360 || std::memcmp(image.data(), "CRDl", 4) != 0 || image[4] != 2) {
        f.error = "not a crowd file of version 2";
        return;
    }
    f.signature = "CRDl";
    // A bed byte is signed and a negative one marks an unused slot, so 0 counts as a bed.
    for (int b = 0; b < 8; ++b)
        f.beds += static_cast<int8_t>(image[32 + size_t(b)]) >= 0;
    // An event record is in use when its first byte is not zero.
    for (int e = 0; e < 16; ++e)
        f.entries += image[40 + 16 * size_t(e)] != 0;
    for (int c = 0; c < 16; ++c) {
        const size_t field = 296 + 4 * size_t(c);
        // Like a bank's entries, a curve offset counts from its own field: curve 2 has its field
        // at 296 + 8 = 304, and a value of 56 there places the curve at 360. Each curve needs 512
        // bytes inside the file.
        const int64_t at = int64_t(field) + static_cast<int32_t>(readle32(image.data() + field));
        if (at < 0 || at + 512 > int64_t(image.size())) {
            f.error = "curve " + std::to_string(c) + " lies outside the file";
            return;
        }
    }
}

// A music stream: the header's streamed patch, then data chunks of frames
// (ADPCM from the history in front of each, or PCM), to the closing chunk.
void checkstream(const Bytes& image, CheckedFile& f)
{
    size_t at = 0;
    CheckedSound sound;
    sound.name = "stream";
    SampleTags format;
    bool header = false, ended = false;
    // Each chunk is a 4-byte tag and a little-endian size that includes these 8 bytes. Chunks with
    // an unknown tag are stepped over, and nothing after the closing chunk is read.
    while (!ended && at + 8 <= image.size()) {
        const uint8_t* c = image.data() + at;
        const uint32_t size = readle32(c + 4);
        // A size below 8 has to be refused, since a size of 0 would leave the position unchanged
        // and the loop would never end.
        if (size < 8 || size > image.size() - at) {
            f.error = "chunk at " + std::to_string(at) + " runs past the end";
            return;
        }
        if (std::memcmp(c, "SCHl", 4) == 0) {
            RegionReader reader(c + 8, c + size);
            RegionTags r;
            if (!reader.next(&r) || !r.sample || r.value[0] != 2) {
                f.error = "the header holds no streamed patch";
                return;
            }
            // Kept for the data chunks that follow, which carry no format of their own; that is
            // why data ahead of the header is an error.
            format = iSNDsampletags(r.sample, c + size);
            sound.channels = format.channels;
            sound.compression = format.compression;
            sound.rate = format.rate;
            header = true;
        } else if (std::memcmp(c, "SCDl", 4) == 0) {
            if (!header || size < 12) {
                f.error = "data before the header";
                return;
            }
            const int frames = static_cast<int>(readle32(c + 8));
            const int channels = format.channels;
            if (format.compression == 7) {
                // The 20 bytes are the chunk head, the frame count and two 4-byte histories, with
                // the ADPCM blocks behind them.
                if (size < 20 + adpcmbytes(frames, channels)) {
                    f.error = "data chunk " + std::to_string(f.entries) + " is cut short";
                    return;
                }
                // Seeded afresh from each chunk, previous sample first and then the older one, so
                // a chunk decodes without the one before it. Both slots are read for mono too, as
                // the blocks start at byte 20 either way.
                AdpcmHistory history[2];
                for (int ch = 0; ch < 2; ++ch) {
                    history[ch].previous = static_cast<int16_t>(readle16(c + 12 + 4 * ch));
                    history[ch].older = static_cast<int16_t>(readle16(c + 14 + 4 * ch));
                }
                float pcm[2 * ADPCM_BLOCK_FRAMES];
                const size_t block = channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK;
                for (int done = 0; done < frames; done += ADPCM_BLOCK_FRAMES) {
                    adpcmdecodeblock(c + 20 + size_t(done / ADPCM_BLOCK_FRAMES) * block, channels, history, pcm);
                    // The last block is cut to the frames still wanted, counted in samples: 10
                    // frames left in stereo take 20 values.
                    const int n = std::min(ADPCM_BLOCK_FRAMES, frames - done) * channels;
                    for (int i = 0; i < n; ++i)
                        sound.samples.push_back(static_cast<int16_t>(std::clamp(std::lround(pcm[i]), -32768L, 32767L)));
                }
            } else if (format.bits == 16) {
                // PCM follows the frame count directly, without histories: 100 stereo frames need
                // 12 + 400 = 412 bytes.
                if (size < 12 + size_t(frames) * size_t(channels) * 2) {
                    f.error = "data chunk " + std::to_string(f.entries) + " is cut short";
                    return;
                }
                for (int i = 0; i < frames * channels; ++i)
                    sound.samples.push_back(static_cast<int16_t>(readle16(c + 12 + 2 * i)));
            }
            sound.frames += frames;
            ++f.entries;
        } else if (std::memcmp(c, "SCEl", 4) == 0 || std::memcmp(c, "SCLl", 4) == 0) {
            ended = true;
        }
        at += size;
    }
    // The loop also ends when fewer than 8 bytes are left, so a stream cut off between chunks is
    // caught here.
    if (!ended) {
        f.error = "the stream has no closing chunk";
        return;
    }
    f.signature = "SCHl";
    sound.silent = std::all_of(sound.samples.begin(), sound.samples.end(), [](int16_t v) { return v == 0; });
    f.sounds.push_back(std::move(sound));
}

// A sequence: its events to the end event, counting the notes it starts.
void checksequence(const Bytes& image, CheckedFile& f)
{
    // Also guarantees the four bytes that the signature test below reads.
    if (!issequence(image, 0)) {
        f.error = "not a sequence";
        return;
    }
    f.signature = image[0] == 'M' && image[1] == 'D' ? "MD" : "MIDx";
    // The events start behind a header of 8 bytes for "MD" and 4 for "MIDx".
    size_t at = f.signature == "MD" ? 8 : 4;
    // An event is one leading byte, a status byte and its data. The leading byte is passed over,
    // since only the notes are counted here.
    while (at + 2 <= image.size()) {
        const uint8_t status = image[at + 1];
        const int high = status >> 4;
        // Status 0xF0 with 0x2F behind it ends the sequence, and this is the only successful way
        // out. With another byte behind it the event is 3 bytes long.
        if (status == 0xF0) {
            if (at + 2 < image.size() && image[at + 2] == 0x2F)
                return;
            at += 3;
            continue;
        }
        // Here entries counts note starts, the events whose high status digit is 9.
        f.entries += high == 9;
        // Statuses 8, 9, B and E carry two data bytes and the others one. A note start of status
        // 0x93 therefore moves on by 4 bytes and a status of 0xC3 by 3; a wrong length would make
        // later data bytes be taken for statuses.
        at += high == 8 || high == 9 || high == 0xB || high == 0xE ? 4 : 3;
    }
    f.error = "the sequence has no end event";
}

// A loose patch (a front-end line), its offsets counting from itself.
void checksample(const Bytes& image, CheckedFile& f)
{
    CheckedSound s;
    s.name = "sample";
    if (!checkpatch(image.data(), image.size(), image.data(), image.size(), s)) {
        f.error = s.fault.empty() ? "not a playable patch" : s.fault;
        return;
    }
    f.signature = "PT";
    f.entries = 1;
    f.sounds.push_back(std::move(s));
}

// The phrase data: every row's variants, found through "PHRS.HDR" and
// "TYPE.PBK" in "PHRS.PBK"; rows without a variant are listed as missing.
// Every phrase, or the first `most` of them.
void checkphrases(const std::string& game, const Bytes& data, CheckedFile& f, size_t most = SIZE_MAX)
{
    const std::filesystem::path dir = std::filesystem::path(game) / "audio/phrs";
    const Bytes header = readall(dir / "PHRS.HDR"), types = readall(dir / "TYPE.PBK");
    std::vector<std::pair<std::string, Bytes>> blocks, rows;
    // The two archives run in parallel: entry r of the first gives where row r's block starts in
    // the data, and entry r of the second is itself an archive of that row's variants. Differing
    // counts would pair rows with the wrong blocks.
    if (!archiveentries(header.data(), header.size(), blocks) || !archiveentries(types.data(), types.size(), rows) ||
        blocks.size() != rows.size()) {
        f.error = "PHRS.HDR and TYPE.PBK do not match";
        return;
    }
    f.signature = "rows";
    f.entries = int(rows.size());
    // The limit is tested in both loops and counts sounds, not rows, so rows without variants are
    // passed over until enough sounds are found.
    for (size_t r = 0; r < rows.size() && f.sounds.size() < most; ++r) {
        std::vector<std::pair<std::string, Bytes>> variants;
        if (blocks[r].second.size() != 4 ||
            !archiveentries(rows[r].second.data(), rows[r].second.size(), variants)) {
            f.error = "row " + std::to_string(r) + " is damaged";
            return;
        }
        if (variants.empty())
            f.missing.push_back("row " + std::to_string(r));
        const uint32_t block = readle32(blocks[r].second.data());
        for (size_t v = 0; v < variants.size() && f.sounds.size() < most; ++v) {
            const Bytes& fields = variants[v].second;
            CheckedSound s;
            s.name = "row " + std::to_string(r) + " variant " + std::to_string(v);
            if (fields.size() != 8) {
                f.error = s.name + " is damaged";
                return;
            }
            // A variant's 8 bytes are its offset within the row's block and its length: block 4096
            // and offset 512 give position 4608. Both values are held in 64 bits so that neither
            // sum can wrap past the range test.
            const uint64_t at = uint64_t(block) + readle32(fields.data()), size = readle32(fields.data() + 4);
            if (at + size > data.size() || size <= SOUNDPACKENTRY_HEADERSIZE ||
                !checkpatch(data.data() + at + SOUNDPACKENTRY_HEADERSIZE, size - SOUNDPACKENTRY_HEADERSIZE,
                            data.data() + at + SOUNDPACKENTRY_HEADERSIZE, size - SOUNDPACKENTRY_HEADERSIZE, s)) {
                f.error = s.name + (s.fault.empty() ? " holds no playable patch" : ": " + s.fault);
                return;
            }
            // The kind is the first character of the variant's archive name, or 0 for an empty
            // name.
            s.kind = variants[v].first.empty() ? 0 : static_cast<uint8_t>(variants[v].first[0]);
            f.sounds.push_back(std::move(s));
        }
    }
}

std::string lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The name is relative to the game folder and needs forward slashes for the phrase files, which
// are told apart by the end of their path. Failures are reported in error, not by the return
// value.
CheckedFile checkfile(const std::string& game, const std::string& name)
{
    CheckedFile f;
    f.name = name;
    const Bytes image = readall(std::filesystem::path(game) / name);
    if (image.empty()) {
        f.error = "missing or empty";
        return f;
    }
    const std::string ext = lower(std::filesystem::path(name).extension().string());
    if (ext == ".bnk")
        checkbank(image, f);
    else if (ext == ".crd")
        checkcrowd(image, f);
    else if (ext == ".asf")
        checkstream(image, f);
    else if (ext == ".qzm")
        checksequence(image, f);
    else if (ext == ".smp")
        checksample(image, f);
    else if (lower(name).ends_with("phrs/phrs.pbk"))
        checkphrases(game, image, f);
    else if (lower(name).ends_with("phrs/phrs.inf") && image.size() > 12 && image.back() == 0) {
        f.signature = "INF";
        f.entries = 1;
    } else if (lower(name).ends_with("phrs/phrs.hdr") || lower(name).ends_with("phrs/type.pbk")) {
        std::vector<std::pair<std::string, Bytes>> entries;
        if (archiveentries(image.data(), image.size(), entries)) {
            f.signature = "BIGF";
            f.entries = int(entries.size());
        } else {
            f.error = "not an archive";
        }
    } else if (ext == ".pbk")
        checkpack(image, f);
    else
        f.error = "not a sound file of the kit";
    return f;
}

bool phrasesspoken(const std::string& game)
{
    const std::string name = "audio/phrs/PHRS.PBK";
    CheckedFile f;
    // A limit of 1 stops after the first phrase is decoded, though the data file is still loaded
    // whole. Missing files end up as an error and so give false.
    checkphrases(game, readall(std::filesystem::path(game) / name), f, 1);
    return f.error.empty() && !f.sounds.empty() && !f.sounds[0].silent;
}

std::vector<CheckedFile> checktree(const std::string& game, const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path root(game);
    // With an error code the iterator does not throw on a missing folder; the loop is skipped and
    // the result is empty.
    for (auto it = std::filesystem::recursive_directory_iterator(root / folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file())
            names.push_back(std::filesystem::relative(it->path(), root).generic_string());
    // Directory order is unspecified, so sorting keeps the report the same from run to run.
    std::sort(names.begin(), names.end());
    std::vector<CheckedFile> files;
    for (const std::string& n : names)
        files.push_back(checkfile(game, n));
    return files;
}

// Only damaged files make the result 1; silent sounds and missing rows are listed and counted but
// still give 0, as does an empty tree.
int check(const std::string& game, FILE* out)
{
    int bad = 0, silent = 0, missing = 0;
    double seconds = 0;
    const std::vector<CheckedFile> files = checktree(game);
    for (const CheckedFile& f : files) {
        // A damaged file gets a single line, and whatever was read before its fault stays out of
        // the totals for seconds, silent and missing. It does count in the number of files.
        if (!f.error.empty()) {
            std::fprintf(out, "%-32s  DAMAGED: %s\n", f.name.c_str(), f.error.c_str());
            ++bad;
            continue;
        }
        std::fprintf(out, "%-32s  %-4s  %4d entries  %3zu sounds  %8.2f s", f.name.c_str(), f.signature.c_str(),
                     f.entries, f.sounds.size(), f.seconds());
        if (f.patterns)
            std::fprintf(out, "  %d patterns", f.patterns);
        if (f.beds)
            std::fprintf(out, "  %d beds", f.beds);
        std::fprintf(out, "\n");
        seconds += f.seconds();
        for (const CheckedSound& s : f.sounds)
            if (s.silent) {
                std::fprintf(out, "    silent: %s %s\n", f.name.c_str(), s.name.c_str());
                ++silent;
            }
        for (const std::string& m : f.missing)
            std::fprintf(out, "    missing: %s %s\n", f.name.c_str(), m.c_str());
        missing += int(f.missing.size());
    }
    std::fprintf(out, "%zu files, %.1f s of sound, %d silent, %d missing, %d damaged\n", files.size(), seconds, silent,
                 missing, bad);
    return bad ? 1 : 0;
}

}  // namespace soundkit
