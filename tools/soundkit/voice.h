// Speech for the sound data kit: espeak-ng, loaded at run time, speaks our
// texts in a few voices; what it said is cached by text, voice and
// espeak-ng version, so that a second build speaks nothing again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "soundkit/synth.h"

namespace soundkit {

// The voices the kit speaks in.
enum class Voice { commentator, frontendA, frontendG, shout };

class Speaker {
public:
    // Loads espeak-ng from `library` (a shared object name); `cache` is a
    // folder for what was spoken, empty for none.
    Speaker(const std::string& library, const std::string& cache);
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    bool available() const { return synth != nullptr; }
    // "espeak-ng 1.51", or "no espeak-ng".
    const std::string& version() const { return versiontext; }
    // The text spoken, trimmed of silence at both ends and scaled to `level`
    // of full scale at 22050 Hz; empty when it cannot be spoken.
    synth::Wave say(const std::string& text, Voice voice, double level = 0.8);

private:
    void* module = nullptr;
    void* synth = nullptr;
    void* setvoice = nullptr;
    void* setparameter = nullptr;
    std::string versiontext;
    std::string cachedir;
    int rate = 0;
};

}  // namespace soundkit
