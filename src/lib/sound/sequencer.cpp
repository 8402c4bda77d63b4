// The sequencer (see sequencer.h).
#include "lib/sound/sequencer.h"

#include <algorithm>
#include <cstring>

#include "lib/core/fatal.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/play.h"
#include "lib/sound/sndlib.h"

namespace {

// Plays event lists on the library's server tick, turning their events into calls on sound
// channels. A caller starts the module, adds data as an entry and plays it as one or more
// instances, each with its own block of 16 channels, place in the data and countdown. The hook
// server steps ramps and countdowns, and runevents then reads what is due. All of it shares the
// one object seq, guarded by the library lock, and an instance ends through stopinstance whether
// the data, a ramp or a call ends it.
constexpr const char* SOURCE = "cmn\\smidi";

constexpr uint8_t NEVER = 0, STOPPED = 1, PLAYING = 2, PAUSED = 4;
constexpr uint8_t NOLOOP = 255;
constexpr uint8_t FREECHANNEL = 255;
// Events one instance may run in one tick: more is a loop without time in it.
constexpr int EVENTS_PER_TICK = 4096;

// The data is borrowed, so the caller's memory has to outlive the entry. playcount includes paused
// instances.
struct Entry {
    int32_t bank = 0, drumbank = -1;
    int32_t playcount = -1;   // -1 free, 0 added, n playing n times
    const uint8_t* data = nullptr;
    size_t size = 0, first = 0;
};

// One playing of an entry. base is the first of its 16 channels, countdown the ticks until its
// next events, interval the ticks between ramp steps and step the change in whole volume units.
struct Instance {
    int entry = -1;
    int handle = -1;
    int32_t volume = 0;   // 16.16
    uint8_t pan = 64, bend = 64, base = 0, state = NEVER;
    uint8_t loopcounter = NOLOOP, countdown = 0, ramptarget = 0, stopatzero = 0, rampactive = 0;
    uint16_t interval = 0;
    int32_t step = 0;
    size_t position = 0, looppoint = 0;
};

// What events have set on a channel, kept for the notes that start later. program stays 255 until
// a program event arrives.
struct Channel {
    uint8_t pan = 64, volume = 127, bend = 64, program = 255;
};

struct Note {
    uint8_t channel = FREECHANNEL, note = 0, velocity = 0;
    int handle = -1;
};

struct Sequencer {
    Entry entries[SEQ_ENTRIES];
    Instance instances[SEQ_INSTANCES];
    Channel channels[SEQ_CHANNELS];
    bool blocks[SEQ_INSTANCES] = {};
    Note notes[SEQ_NOTES];
    int32_t serial = 0;
    int ramptick = 0;
};
Sequencer seq;

// The restore hook doubles as the started flag: SNDmidiinit sets it and restore clears it.
bool initialised()
{
    return iSNDstate().sequencerrestore != nullptr;
}

// Returns 0 when the call may go on. It is asked before the lock is taken, since the library's
// mutex does not exist until SNDinit makes it.
int notready(const char* function)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!initialised()) {
        libfatal(SOURCE, __LINE__, "%s - MIDI MODULE NOT INITIALIZED.\n", function);
        return SND_NOTINITIALISED;
    }
    return 0;
}

// Releases the lock on early returns too. The lock is re-entrant, so sound calls made while
// holding it can take it again.
struct Locked {
    Locked() { iSNDlock(); }
    ~Locked() { iSNDunlock(); }
};

// The low five bits of a handle are the slot, the rest a serial. Comparing the whole handle
// rejects an old one whose slot is taken again: 96 + 3 = 99 finds nothing once slot 3 holds 163.
Instance* instanceof(int handle)
{
    const int index = handle & 31;
    if (handle < 0 || index >= SEQ_INSTANCES || seq.instances[index].handle != handle)
        return nullptr;
    return &seq.instances[index];
}

// Entry 0 gives 256 and entry 99 gives 25600. A cleared instance has entry -1 and gives 0, so the
// id must be taken before clearing.
int idof(const Instance& i)
{
    return (i.entry + 1) * 256;
}

// The entry of a sequence id, or -1.
int entryof(int id)
{
    if (id < 256 || id > SEQ_ENTRIES * 256 || id % 256 != 0)
        return -1;
    return id / 256 - 1;
}

int clamp127(int v)
{
    return std::clamp(v, 0, 127);
}

void resetchannels(int base)
{
    for (int c = base; c < base + 16; ++c)
        seq.channels[c] = Channel{};
}

// Visits the used notes on channels first to first + count - 1: count is 1 for one MIDI channel,
// 16 for an instance's block. The callback may clear the note it is given.
template <class Each>
void notesof(int first, int count, Each each)
{
    for (Note& n : seq.notes)
        if (n.channel != FREECHANNEL && n.channel >= first && n.channel < first + count)
            each(n);
}

// Ends an instance, gives back its channel block and returns its sequence id. Its fields are reset
// afterwards, so callers must not go on playing from it.
int stopinstance(Instance& i)
{
    const int id = idof(i);
    seq.blocks[i.base / 16] = false;
    if (i.entry >= 0)
        seq.entries[i.entry].playcount--;
    notesof(i.base, 16, [](Note& n) {
        SNDstop(n.handle);
        n = Note{};
    });
    resetchannels(i.base);
    // Comes last because the steps above need entry and base. It sets handle to -1, so the old
    // handle no longer matches.
    i = Instance{};
    i.state = STOPPED;
    return id;
}

// Scales one volume by the other, 127 being full: 64 and 100 give 64 x 100 / 127 = 50.
int notevolume(const Instance& i, int channelvolume)
{
    return clamp127((i.volume >> 16) * channelvolume / 127);
}

// An instance bend of 64 leaves the channel's bend unchanged; 100 with 100 gives 156, held to 127.
int notebend(const Instance& i, int channelbend)
{
    return clamp127(channelbend * i.bend / 64);
}

// Starts a note and records it for later events. The slot is found before SNDplay, so when all are
// in use the note is dropped rather than started without a record.
void noteon(Instance& i, const Entry& e, int channel, int midichannel, int note, int velocity)
{
    Note* free = nullptr;
    for (Note& n : seq.notes)
        if (n.channel == FREECHANNEL) {
            free = &n;
            break;
        }
    if (!free)
        return;
    const Channel& c = seq.channels[channel];
    PlayDef d;
    SNDplaysetdef(&d);
    d.volume = static_cast<int8_t>(notevolume(i, c.volume));
    d.velocity = static_cast<int8_t>(velocity);
    // Pans add around the centre 64: 90 and 30 give 90 + 30 - 64 = 56.
    d.pan = static_cast<int8_t>(clamp127(c.pan + i.pan - 64));
    d.bend = static_cast<int8_t>(notebend(i, c.bend));
    // With a drum bank, the note number on MIDI channel 9 picks the patch and the key is fixed;
    // without one, channel 9 plays like the others.
    if (midichannel == 9 && e.drumbank >= 0) {
        d.bank = static_cast<uint8_t>(e.drumbank);
        d.patch = note;
        d.key = 60;
    } else {
        d.bank = static_cast<uint8_t>(e.bank);
        d.patch = c.program;
        d.key = static_cast<int8_t>(note);
    }
    const int handle = SNDplay(&d);
    if (handle >= 0)
        *free = Note{static_cast<uint8_t>(channel), static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), handle};
}

// Bytes of data after a status byte.
int databytes(int status)
{
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xB0: case 0xE0:
        return 2;
    default:
        return 1;
    }
}

// Runs the instance's events due now; false when it stopped.
bool runevents(Instance& i)
{
    const Entry& e = seq.entries[i.entry];
    for (int n = 0; n < EVENTS_PER_TICK; ++n) {
        const size_t p = i.position;
        // Three bytes is the shortest event: delta, status, one data byte. The second check needs
        // the status: with three bytes left, a note on wants four and ends the sequence.
        if (p + 3 > e.size) {
            stopinstance(i);
            return false;
        }
        const int delta = e.data[p];
        const int status = e.data[p + 1];
        const int length = databytes(status);
        if (p + 2 + size_t(length) > e.size) {
            stopinstance(i);
            return false;
        }
        const int a = e.data[p + 2];
        const int b = length == 2 ? e.data[p + 3] : 0;
        // Moved on before the event acts, so a loop point lies just after its own event and a jump
        // back can overwrite the position.
        i.position = p + 2 + size_t(length);
        const int midichannel = status & 0x0F;
        const int channel = i.base + midichannel;
        Channel& c = seq.channels[channel];
        switch (status & 0xF0) {
        case 0x80:
            // Releases one matching note, so a key started twice needs two note offs.
            for (Note& note : seq.notes)
                if (note.channel == channel && note.note == a) {
                    SNDrelease(note.handle);
                    note = Note{};
                    break;
                }
            break;
        case 0x90:
            // Keys and velocities are seven-bit: a damaged byte plays as one.
            noteon(i, e, channel, midichannel, a & 0x7F, b & 0x7F);
            break;
        case 0xB0:
            // Volume and pan are stored for later notes and also sent to those already sounding.
            if (a == 7) {
                c.volume = static_cast<uint8_t>(b);
                notesof(channel, 1, [&](Note& n) { SNDvol(n.handle, notevolume(i, b)); });
            } else if (a == 10) {
                c.pan = static_cast<uint8_t>(b);
                notesof(channel, 1, [&](Note& n) { SNDpan(n.handle, clamp127(b + i.pan - 64)); });
            } else if (a == 20) {
                i.looppoint = i.position;
            } else if (a == 30) {
                // The first arrival loads the count. With 2, it jumps back twice and passes on the
                // third arrival, so the part plays three times. A count of 128 or more is still at
                // least 127 after the decrement, so it is reloaded each time and loops without
                // end.
                if (i.loopcounter >= 127)
                    i.loopcounter = static_cast<uint8_t>(b);
                if (i.loopcounter > 0) {
                    i.position = i.looppoint;
                    i.loopcounter--;
                }
            }
            break;
        case 0xC0:
            c.program = static_cast<uint8_t>(a);
            break;
        case 0xE0:
            // The second data byte is the coarse half of a MIDI bend; the fine half is ignored.
            c.bend = static_cast<uint8_t>(b);
            notesof(channel, 1, [&](Note& n) { SNDpitchbend(n.handle, notebend(i, b)); });
            break;
        case 0xF0:
            if (a == 0x2F) {
                stopinstance(i);
                return false;
            }
            break;
        default:
            break;
        }
        // A wait of 0 goes on to the next event in the same tick, which lets a chord start
        // together.
        i.countdown = static_cast<uint8_t>(delta);
        if (delta > 0)
            return true;
    }
    stopinstance(i);
    return false;
}

// Takes no lock itself: the driver's service holds it around the whole serve.
void server()
{
    for (Instance& i : seq.instances) {
        if (i.state != PLAYING)
            continue;
        if (i.rampactive) {
            if (++seq.ramptick >= i.interval) {
                seq.ramptick = 0;
                // A step may overshoot: at volume 1 with step -2 the result is -1, which is then
                // set to the target 0.
                i.volume += i.step * 65536;
                const int32_t target = i.ramptarget * 65536;
                if ((i.step > 0 && i.volume >= target) || (i.step < 0 && i.volume <= target) || i.volume < 0 ||
                    i.volume > 127 * 65536) {
                    i.volume = target;
                    i.rampactive = 0;
                    i.ramptarget = 0;
                }
            }
            if (i.volume == 0 && i.stopatzero) {
                stopinstance(i);
                continue;
            }
            // Comes before the events, so notes started in this tick use the new volume as well.
            notesof(i.base, 16, [&](Note& n) { SNDvol(n.handle, notevolume(i, seq.channels[n.channel].volume)); });
        }
        // The end event ends the sequence once the wait before it is over,
        // so that the last notes sound for the time the data gives them.
        if (i.countdown > 0)
            i.countdown--;
        // A countdown of 3 is passed over on two ticks and runs its events on the third.
        if (i.countdown > 0)
            continue;
        runevents(i);
    }
}

// SNDrestore calls this through the hook. Clearing sequencerhook under the lock keeps it from
// changing in the middle of a serve; clearing sequencerrestore makes notready refuse further
// calls.
void restore()
{
    iSNDlock();
    for (Instance& i : seq.instances)
        if (i.state == PLAYING || i.state == PAUSED)
            stopinstance(i);
    iSNDstate().sequencerhook = nullptr;
    iSNDunlock();
    iSNDstate().sequencerrestore = nullptr;
}

int statusof(const Instance& i)
{
    switch (i.state) {
    case PLAYING:
        return i.rampactive ? 6 : 3;
    case PAUSED:
        return 5;
    case STOPPED:
        return 2;
    default:
        return 0;
    }
}

// With the latest serial at 96, handle 64 reads as ended once its instance is gone, while 128 was
// not given out yet and is SND_BADARG.
int status(int handle)
{
    if (const Instance* i = instanceof(handle))
        return statusof(*i);
    // An instance that has ended, whatever plays in its slot now.
    if (handle >= 0 && (handle & ~31) <= seq.serial)
        return 2;
    return SND_BADARG;
}

}  // namespace

int SNDmidiinit()
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (initialised()) {
        libfatal(SOURCE, __LINE__, "SNDmidiinit - MIDI MODULE ALREADY INITIALIZED.\n");
        return SND_TOOEARLY;
    }
    Locked hold;
    // Drops all entries, so after a restart sequences have to be added again.
    seq = Sequencer{};
    SoundLibState& s = iSNDstate();
    s.sequencerhook = server;
    s.sequencerrestore = restore;
    return 0;
}

// Checks the header, not the events. An "MD" list of 5 bytes is accepted, but its events would
// start at 8, so it ends on its first tick.
int SNDseqadd(int bank, int drumbank, const void* data, size_t size)
{
    if (const int r = notready("SNDseqadd"))
        return r;
    if (!iSNDbankloaded(bank)) {
        libfatal(SOURCE, __LINE__, "SNDseqadd - INVALID BANK HANDLE.\n");
        return SND_BADARG;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t first;
    if (bytes && size >= 3 && bytes[0] == 'M' && bytes[1] == 'D') {
        if (bytes[2] != 0) {
            libfatal(SOURCE, __LINE__, "SNDseqadd - UNSUPPORTED MIDI FILE VERSION %i.\n", bytes[2]);
            return SND_BADVERSION;
        }
        first = 8;
    } else if (bytes && size >= 4 && std::memcmp(bytes, "MIDx", 4) == 0) {
        first = 4;
    } else {
        libfatal(SOURCE, __LINE__, "SNDseqadd - INCORRECT MIDI FILE ID.\n");
        return SND_BADID;
    }
    Locked hold;
    for (int n = 0; n < SEQ_ENTRIES; ++n) {
        Entry& e = seq.entries[n];
        if (e.playcount != -1)
            continue;
        e = Entry{bank, drumbank < 0 ? -1 : drumbank, 0, bytes, size, first};
        return (n + 1) * 256;
    }
    return SND_QUEUEFULL;
}

// Needs neither the lock nor a started module. Its tests mirror those in SNDseqadd and must change
// with them.
int iSNDseqform(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes && size >= 4 && std::memcmp(bytes, "MIDx", 4) == 0)
        return 1;
    return bytes && size >= 3 && bytes[0] == 'M' && bytes[1] == 'D' && bytes[2] == 0 ? 1 : 0;
}

int SNDseqremove(int id)
{
    if (const int r = notready("SNDseqremove"))
        return r;
    Locked hold;
    const int n = entryof(id);
    if (n < 0 || seq.entries[n].playcount < 0)
        return SND_BADARG;
    // Paused instances count too, as a resumed one goes on reading the data.
    if (seq.entries[n].playcount > 0)
        return -1;
    seq.entries[n] = Entry{};
    return 0;
}

int SNDseqplayPVB(int id, int pan, int volume, int bend)
{
    if (const int r = notready("SNDseqplayPVB"))
        return r;
    Locked hold;
    const int n = entryof(id);
    if (n < 0 || seq.entries[n].playcount < 0)
        return SND_BADARG;
    // Holds pointers to the parameters, so that replacing -1 writes the default back into them.
    struct Value {
        int* value;
        int fallback;
        const char* name;
    } values[] = {{&pan, 64, "PAN"}, {&volume, 127, "VOL"}, {&bend, 64, "BEND"}};
    for (Value& v : values) {
        if (*v.value == -1)
            *v.value = v.fallback;
        if (*v.value < 0 || *v.value > 127) {
            libfatal(SOURCE, __LINE__, "SNDseqplayPVB - %s OF %i INVALID.\n", v.name, *v.value);
            return SND_BADARG;
        }
    }
    seq.serial += 32;
    if (seq.serial < 0)
        seq.serial = 0;
    // Block and slot are searched separately and may differ in number; base links them.
    int block = -1, index = -1;
    for (int b = 0; b < SEQ_INSTANCES && block < 0; ++b)
        if (!seq.blocks[b])
            block = b;
    for (int k = 0; k < SEQ_INSTANCES && index < 0; ++k)
        if (seq.instances[k].state != PLAYING && seq.instances[k].state != PAUSED)
            index = k;
    if (block < 0 || index < 0)
        return SND_NOCHANNEL;
    seq.blocks[block] = true;
    Entry& e = seq.entries[n];
    e.playcount++;
    Instance& i = seq.instances[index];
    i = Instance{};
    i.loopcounter = NOLOOP;
    // Makes the next server tick run the first events.
    i.countdown = 1;
    i.base = static_cast<uint8_t>(16 * block);
    i.entry = n;
    i.looppoint = 0;
    i.state = PLAYING;
    i.position = e.first;
    i.volume = volume * 65536;
    i.pan = static_cast<uint8_t>(pan);
    i.bend = static_cast<uint8_t>(bend);
    i.handle = seq.serial | index;
    return i.handle;
}

int SNDseqstop(int handle)
{
    if (const int r = notready("SNDseqstop"))
        return r;
    Locked hold;
    const int index = handle & 31;
    if (handle < 0 || index >= SEQ_INSTANCES)
        return SND_BADARG;
    // A slot never used gives -1. A stopped one fails instanceof below, so stopping a handle twice
    // gives SND_BADARG the second time.
    if (seq.instances[index].state == NEVER)
        return -1;
    Instance* i = instanceof(handle);
    if (!i)
        return SND_BADARG;
    return stopinstance(*i);
}

int SNDseqstatus(int handle)
{
    if (const int r = notready("SNDseqstatus"))
        return r;
    Locked hold;
    return status(handle);
}

int SNDseqautovol(int handle, int ticks, int target)
{
    if (const int r = notready("SNDseqautovol"))
        return r;
    Locked hold;
    Instance* i = instanceof(handle);
    if (!i)
        return SND_BADARG;
    if (target == -1) {
        // Already silent, so there is nothing to ramp and it stops at once.
        if (i->volume == 0)
            return stopinstance(*i);
        i->stopatzero = 1;
        target = 0;
    } else if (target < -1 || target > 127) {
        libfatal(SOURCE, __LINE__, "SNDseqautovol - TARGETVOL OF %i OUT OF RANGE.\n", target);
        return SND_BADARG;
    }
    const int volume = i->volume >> 16;
    // Also ensures that d is not 0 in the division below.
    if (target == volume) {
        i->rampactive = 0;
        return idof(*i);
    }
    if (i->state != PLAYING)
        return -1;
    ticks = std::max(ticks, 1);
    const int d = target - volume;
    // Slow ramps move one unit every few ticks, fast ones several units per tick. From 127 to 0
    // over 254 ticks gives interval 2 and step -1; from 0 to 100 over 50 gives interval 1 and step
    // 2.
    i->interval = static_cast<uint16_t>(std::clamp(ticks / std::abs(d), 1, 0xFFFF));
    i->step = d / ticks;
    if (i->step == 0)
        i->step = d > 0 ? 1 : -1;
    i->ramptarget = static_cast<uint8_t>(target);
    i->rampactive = 1;
    return idof(*i);
}

int SNDseqpause(int handle)
{
    if (const int r = notready("SNDseqpause"))
        return r;
    Locked hold;
    Instance* i = instanceof(handle);
    // Position, countdown and channel block are kept, so resuming goes on from the same place. The
    // notes cut here are not started again.
    if (i && i->state == PLAYING) {
        i->state = PAUSED;
        notesof(i->base, 16, [](Note& n) { SNDstop(n.handle); });
    }
    return status(handle);
}

int SNDseqresume(int handle)
{
    if (const int r = notready("SNDseqresume"))
        return r;
    Locked hold;
    Instance* i = instanceof(handle);
    if (i && i->state == PAUSED)
        i->state = PLAYING;
    return status(handle);
}

int SNDmidistopall()
{
    if (const int r = notready("SNDmidistopall"))
        return r;
    Locked hold;
    // Entries stay added and can be played again.
    for (Instance& i : seq.instances)
        if (i.state == PLAYING || i.state == PAUSED)
            stopinstance(i);
    return 0;
}
