// Speech phrases and sentences (see speech.h).
#include "lib/sound/speech.h"

#include "lib/core/fatal.h"
#include "lib/sound/channels.h"
#include "lib/sound/play.h"
#include "lib/sound/sndlib.h"

namespace {

constexpr const char* SPEECHSOURCE = "cmn\\sspeech";
constexpr int NOTSTARTED = -100;

// Slots from read up to write hold the phrases still to start, and read equal to write means none.
// The volume keeps 16 fraction bits so that slow ramps can move by less than one step: 100 is held
// as 6553600. The previous voice is remembered beside the current one because the two sound
// together during an overlap, and both need the volume and the stop.
struct Speech {
    PhraseEntry ring[SND_PHRASES];
    uint8_t write, read, queued, running;
    int32_t volume, step, target;   // 16.16
    int current = -1, previous = -1;
};
Speech speech;

// The restore pointer doubles as the flag that speech is set up, so speechrestore clears it last.
bool speechinitialised()
{
    return iSNDstate().speechrestore != nullptr;
}

// -14 when the library or speech is not running (the latter reported).
int speechnotready(const char* function)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!speechinitialised()) {
        libfatal(SPEECHSOURCE, __LINE__, "%s - SPEECH NOT INITIALIZED.\n", function);
        return SND_NOTINITIALISED;
    }
    return 0;
}

// Callers hold the sound lock. The entries keep their states, so SNDphrasestatus still answers for
// phrases that have started.
void empty()
{
    speech.running = 0;
    speech.write = speech.read = speech.queued = 0;
}

// The sound lock has to nest: speechrestore calls this with the lock already held.
void stopspeech()
{
    iSNDlock();
    speech.running = 0;
    SNDstop(speech.previous);
    SNDstop(speech.current);
    speech.previous = speech.current = -1;
    empty();
    iSNDunlock();
}

// Called through the speech hook. The ramp moves first, so a phrase started in the same call
// begins at the new volume.
void service()
{
    if (speech.step != 0) {
        speech.volume += speech.step;
        // The test depends on the sign of the step, since a step seldom lands exactly on the
        // target; passing it counts as arriving.
        if ((speech.step > 0 && speech.volume >= speech.target) || (speech.step < 0 && speech.volume <= speech.target)) {
            speech.volume = speech.target;
            speech.step = 0;
        }
        // Only a target of -1 takes the volume below zero. From 127 over 128 ticks the step is
        // -65536: the 127th call reaches 0 and the 128th goes below it and stops the speech.
        if (speech.volume < 0) {
            speech.volume = 0;
            stopspeech();
        } else {
            SNDvol(speech.current, speech.volume / 65536);
            SNDvol(speech.previous, speech.volume / 65536);
        }
    }
    if (!speech.running)
        return;
    // This is the phrase waiting to start, so the overlap tested is its own and not that of the
    // phrase now playing.
    PhraseEntry& e = speech.ring[speech.read];
    if (SNDtimeremaining(speech.current) > e.overlap)
        return;
    // The reference e stays on the old slot after read moves on, so the handle or the failure
    // status lands in the entry that SNDphrasestatus looks up.
    if (speech.read != speech.write) {
        speech.read = uint8_t((speech.read + 1) % SND_PHRASES);
        --speech.queued;
        PlayDef d;
        SNDplaysetdef(&d);
        d.bank = static_cast<uint8_t>(e.bank);
        d.patch = e.patch;
        d.volume = static_cast<int8_t>(speech.volume / 65536);
        speech.previous = speech.current;
        speech.current = SNDplay(&d);
        e.state = speech.current;
    } else if (SNDchandone(speech.current) != 0) {
        speech.running = 0;
    }
}

void speechrestore()
{
    iSNDlock();
    stopspeech();
    iSNDstate().speechhook = nullptr;
    iSNDunlock();
    iSNDstate().speechrestore = nullptr;
}

}   // namespace

int SNDspeechinit(int volume)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    iSNDlock();
    // This comes before the range check, so a rejected volume still ends the sentence and drops
    // the queue.
    empty();
    iSNDunlock();
    if (volume < 0 || volume > 127) {
        libfatal(SPEECHSOURCE, __LINE__, "SNDspeechinit - VOL OF %i OUT OF RANGE.\n", volume);
        return SND_BADARG;
    }
    iSNDlock();
    speech.volume = volume * 65536;
    speech.step = 0;
    speech.target = speech.volume;
    speech.current = speech.previous = -1;
    iSNDstate().speechhook = service;
    iSNDstate().speechrestore = speechrestore;
    iSNDunlock();
    return 0;
}

int SNDspeechautovol(int target, int ticks)
{
    if (const int r = speechnotready("SNDspeechautovol"))
        return r;
    if (target < -1 || target > 127) {
        libfatal(SPEECHSOURCE, __LINE__, "SNDspeechautovol - VOL OF %i OUT OF RANGE.\n", target);
        return SND_BADARG;
    }
    if (ticks < 1)
        ticks = 1;
    iSNDlock();
    speech.target = target * 65536;
    // The division drops the remainder. From 127 to 0 over 100 ticks the step is -83230, which
    // leaves 72 after 100 calls, and the next call settles on the target.
    speech.step = (speech.target - speech.volume) / ticks;
    // A difference smaller than the tick count divides to 0, which the service takes for no ramp
    // at all, so the smallest step is used.
    if (speech.step == 0 && speech.target != speech.volume)
        speech.step = speech.target > speech.volume ? 1 : -1;
    iSNDunlock();
    return 0;
}

int SNDphraseadd(int bank, int patch, int overlap)
{
    if (const int r = speechnotready("SNDphraseadd"))
        return r;
    // The upper limit is what the entry's 16-bit field can hold.
    if (overlap < 0 || overlap > 0x7FFF) {
        libfatal(SPEECHSOURCE, __LINE__, "SNDphraseadd - OVERLAP OF %i OUT OF RANGE.\n", overlap);
        return SND_BADARG;
    }
    iSNDlock();
    // One slot stays free, because a full ring would otherwise look the same as an empty one.
    if (speech.queued > SND_PHRASES - 2) {
        iSNDunlock();
        return SND_QUEUEFULL;
    }
    const int index = speech.write;
    speech.write = uint8_t((speech.write + 1) % SND_PHRASES);
    ++speech.queued;
    speech.ring[index] = PhraseEntry{static_cast<int16_t>(bank), static_cast<int16_t>(overlap), patch, NOTSTARTED};
    iSNDunlock();
    return index;
}

// Slots are reused after 20 phrases, so an old index may come to describe a later phrase.
int SNDphrasestatus(int index)
{
    if (const int r = speechnotready("SNDphrasestatus"))
        return r;
    if (index < 0 || index >= SND_PHRASES)
        return SND_BADARG;
    iSNDlock();
    const int state = speech.ring[index].state;
    iSNDunlock();
    if (state == NOTSTARTED)
        return 8;
    // A phrase whose play failed holds the status: it counts as finished.
    return state >= 0 && SNDchandone(state) == 0 ? 3 : 7;
}

// Sets the flag only; the service starts the first phrase.
int SNDsentencestart()
{
    if (const int r = speechnotready("SNDsentencestart"))
        return r;
    iSNDlock();
    speech.running = 1;
    iSNDunlock();
    return 0;
}

int SNDsentencestop()
{
    if (const int r = speechnotready("SNDsentencestop"))
        return r;
    stopspeech();
    return 0;
}

int SNDsentencestatus()
{
    if (const int r = speechnotready("SNDsentencestatus"))
        return r;
    iSNDlock();
    const int running = speech.running;
    iSNDunlock();
    return running ? 3 : 2;
}

// A phrase leaves the count when it starts, so the one playing is not included.
int SNDphrasesqueued()
{
    if (const int r = speechnotready("SNDphrasesqueued"))
        return r;
    iSNDlock();
    const int queued = speech.queued;
    iSNDunlock();
    return queued;
}
