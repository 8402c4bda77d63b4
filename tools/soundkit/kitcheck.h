// Reading the kit's files back through the game's readers, for the
// `soundkit check` report and for the tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace soundkit {

// One playable sound of a file: its duration, whether it is all silence,
// and its samples decoded to 16 bits (interleaved when stereo).
struct CheckedSound {
    std::string name;
    int channels = 1, compression = 0, rate = 22050;
    int32_t frames = 0;
    bool silent = false;
    int kind = 0;            // a pack entry's phrase kind
    int32_t loopstart = -1, loopend = -1;   // the loop's first and last frames; -1 without one
    std::string fault;       // why a patch did not pass, beyond being unreadable
    std::vector<int16_t> samples;
    double seconds() const { return rate ? double(frames) / rate : 0; }
};

// What a file holds, read through the game's readers; `error` is empty when
// it read back whole.
struct CheckedFile {
    std::string name;        // relative to the install tree
    std::string signature;   // the format's identifying bytes
    std::string error;
    int entries = 0;         // bank or pack entries, crowd events, chunks
    int patterns = 0;        // sequences of a pattern archive
    int beds = 0;            // of a crowd file
    std::vector<CheckedSound> sounds;
    std::vector<std::string> missing;   // phrase rows without a variant
    double seconds() const;
};

// A "BIGF" archive's entries in directory order, name and bytes; false when
// the archive or an entry does not lie inside the image.
bool archiveentries(const uint8_t* image, size_t size,
                    std::vector<std::pair<std::string, std::vector<uint8_t>>>& out);

CheckedFile checkfile(const std::string& game, const std::string& name);
// Whether the commentary's first phrase holds sound (a data build without a
// speech engine writes every phrase silent), read without the other phrases.
bool phrasesspoken(const std::string& game);
// Every sound file under the install tree's audio/ and the tuning files.
std::vector<CheckedFile> checktree(const std::string& game, const std::string& folder = "audio");
// Prints the report; 1 when a file did not read back.
int check(const std::string& game, FILE* out);

}  // namespace soundkit
