/*
 * Runs audio start and stop, the volume channels and the loading, playing and freeing of sound
 * packs against a mixer that needs no sound device. The tests write pack files into a temporary
 * install tree, load them by path and then look at both the pack structures and the sound
 * library's own channel state. A pack can be loaded only between audinit and audshutdown, so
 * nearly every test starts audio itself after the fixture has chosen the platform.
 */
#include "audio/audio.h"
#include "audio/packwrite.h"

#include "lib/core/memory.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"
#include "audiotree.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Entry i carries i + 3 as its second field, which comes back as phrasekind after loading, so
// entry 1 reads 4. The looped patch keeps an entry sounding until something stops it.
Bytes pack(int group, int entries)
{
    std::vector<SoundPackSpec> specs;
    for (int i = 0; i < entries; i++)
        specs.push_back({"e" + std::to_string(i), static_cast<uint16_t>(i + 3), looppatch()});
    return writesoundpack(group, specs);
}

// The platform and the memory size are set before any test calls audinit. TearDown stops audio
// while the platform is still in place, and only then takes it and the tree away.
struct Audio : ShellTree {
    void SetUp() override
    {
        ShellTree::SetUp();
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(1024 * 1024);
    }
    void TearDown() override
    {
        audshutdown();
        iSNDsetplatform(nullptr);
        ShellTree::TearDown();
    }
    void put(const std::string& name, const Bytes& data)
    {
        root.put("Install/audio/" + name, std::string(data.begin(), data.end()));
    }
};

TEST_F(Audio, WithoutASoundDeviceAudioStaysOffAndSilent)
{
    // Replaces the mixer platform from SetUp, which works because audio has not been started yet.
    iSNDsetplatform(&NODEVICE);
    put("p.pak", pack(2, 1));
    EXPECT_EQ(audinit(), 0);
    EXPECT_EQ(audisenabled(), 0);
    EXPECT_EQ(audgetmemclass(), 2);
    EXPECT_EQ(audloadpack(1, "audio\\p.pak", 2), nullptr);
    EXPECT_EQ(audfindpack(2, 1), nullptr);
    EXPECT_EQ(audgetpackbank(), 0);
    audshutdown();   // nothing to stop
}

TEST_F(Audio, StartsOnceWithItsMemoryAndStopsInFull)
{
    ASSERT_EQ(audinit(), 1);
    EXPECT_EQ(audinit(), 1);
    EXPECT_EQ(audisenabled(), 1);
    // The class number is kept here because it is needed after the shutdown, to see that the class
    // itself is gone.
    const int cls = audgetmemclass();
    ASSERT_NE(getmemclass(cls), nullptr);
    EXPECT_STREQ(getmemclass(cls)->name, "SNDMEM");
    EXPECT_EQ(iSNDstate().fxbus.type, 20);
    audshutdown();
    EXPECT_EQ(audisenabled(), 0);
    EXPECT_EQ(iSNDstate().initialised, 0);
    EXPECT_EQ(getmemclass(cls), nullptr);
    // And again, as the movie player does after the shell.
    EXPECT_EQ(audinit(), 1);
}

TEST_F(Audio, VolumeChannels)
{
    ASSERT_EQ(audinit(), 1);
    EXPECT_EQ(audgetvolume(AUDVOL_MUSIC), 127);
    audsetvolume(AUDVOL_MUSIC, 0);
    EXPECT_EQ(audgetvolume(AUDVOL_MUSIC), 1);   // never 0
    audsetvolume(AUDVOL_CROWD, 50);
    // 50 % of 127 is 63.5, cut to 63. Scaling can give 0, unlike audgetvolume, whose floor is 1.
    EXPECT_EQ(audscalevolume(AUDVOL_CROWD, 100), 63);
    EXPECT_EQ(audscalevolume(AUDVOL_CROWD, 0), 0);
    EXPECT_EQ(audscalevolume(AUDVOL_MATCHSFX, 100), 127);
    audsetvolume(AUDVOL_ANTHEM, 250);   // held to 100 %
    EXPECT_EQ(audgetvolume(AUDVOL_ANTHEM), 127);
    // A channel number out of range gets the lowest answer of each call: 1 for the volume, 0 for
    // the scaled one.
    EXPECT_EQ(audgetvolume(9), 1);
    EXPECT_EQ(audscalevolume(-1, 100), 0);
    audshutdown();
    // A fresh start puts every channel back at 100 %.
    ASSERT_EQ(audinit(), 1);
    EXPECT_EQ(audgetvolume(AUDVOL_MUSIC), 127);
    EXPECT_EQ(audscalevolume(AUDVOL_CROWD, 100), 127);
}

TEST_F(Audio, PacksRegisterTheirEntriesInTheSharedBank)
{
    ASSERT_EQ(audinit(), 1);
    put("a.pak", pack(3, 2));
    put("b.pak", pack(3, 1));
    // Both files hold group 3, read from the pack itself, while the id comes from the caller; a
    // lookup needs both to match.
    SoundPack* a = audloadpack(10, "audio\\a.pak", audgetmemclass());
    SoundPack* b = audloadpack(11, "audio\\b.pak", audgetmemclass());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->group, 3);
    EXPECT_EQ(a->id, 10);
    EXPECT_EQ(audfindpack(3, 11), b);
    EXPECT_EQ(audfindpack(2, 11), nullptr);
    ASSERT_EQ(a->entrycount, 2u);
    EXPECT_EQ(audfindentry(3, 10, 1), &a->entries[1]);
    EXPECT_EQ(audfindentry(3, 10, 2), nullptr);
    EXPECT_EQ(audfindentry(3, 10, -1), nullptr);
    EXPECT_EQ(a->entries[1].phrasekind, 4);
    EXPECT_EQ(a->entries[0].handles[0], -1);
    EXPECT_NE(a->entries[0].bankindex, a->entries[1].bankindex);
    EXPECT_NE(b->entries[0].bankindex, a->entries[0].bankindex);

    // Unloading a pack whose entry plays stops it; the other pack plays on.
    const int ha = audplayentry(&a->entries[1], 100, 64);
    const int hb = audplayentry(&b->entries[0], 100, 64);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    EXPECT_EQ(SNDchandone(ha), 0);
    audfreepack(a);
    // The pack is freed by now, so its sound is checked through the saved handle and a is not
    // touched again.
    EXPECT_EQ(SNDchandone(ha), 1);
    EXPECT_EQ(SNDchandone(hb), 0);
    EXPECT_EQ(audfindpack(3, 10), nullptr);
    EXPECT_EQ(audfindpack(3, 11), b);

    // A group stops together and forgets its handles.
    b->entries[0].handles[0] = hb;
    audstopgroup(3);
    EXPECT_EQ(SNDchandone(hb), 1);
    EXPECT_EQ(b->entries[0].handles[0], -1);
    audfreegroup(3);
    EXPECT_EQ(audfindpack(3, 11), nullptr);
}

TEST_F(Audio, AFadedGroupReachesItsTarget)
{
    ASSERT_EQ(audinit(), 1);
    put("a.pak", pack(0, 1));
    SoundPack* a = audloadpack(1, "audio\\a.pak", audgetmemclass());
    ASSERT_NE(a, nullptr);
    const int h = audplayentry(&a->entries[0], 100, 64);
    ASSERT_GE(h, 0);
    // Stored in the second slot, so the fade has to look past handles[0] to find this sound.
    a->entries[0].handles[1] = h;
    audfadegroup(0, 0);
    const int c = iSNDchanindex(h);
    ASSERT_GE(c, 0);
    // A nonzero step means the channel's volume is already moving towards the target.
    EXPECT_NE(iSNDstate().channels[c].rampstep, 0);
}

// Damaged or foreign pack files are refused whole or cut to the entries
// that are sound; none is read past its end.
TEST_F(Audio, BadPackFiles)
{
    ASSERT_EQ(audinit(), 1);
    const Bytes good = pack(1, 2);
    Bytes badgroup = good;
    badgroup[SOUNDPACK_GROUPOFFSET] = 5;
    Bytes noarchive = good;
    // The archive begins right after the header, so this spoils its first byte and leaves the
    // group valid.
    noarchive[SOUNDPACK_HEADERSIZE] = 'X';
    Bytes shortentry = writesoundpack(1, {{"x", 0, {}}});
    shortentry.resize(shortentry.size() - 4);   // the entry's data passes the end
    // Twelve bytes that form no patch: the entry stays in the pack but gets a negative bankindex,
    // and playing it must return a negative handle.
    const Bytes badpatch = writesoundpack(1, {{"x", 0, Bytes(12, 0xEE)}});
    struct Case {
        const char* name;
        Bytes data;
        bool loads;
        uint32_t entries;
        bool inbank;
    } cases[] = {
        {"header only", Bytes(good.begin(), good.begin() + 40), false, 0, false},
        {"group 5", badgroup, false, 0, false},
        {"no archive", noarchive, false, 0, false},
        {"cut entry", shortentry, true, 0, false},
        {"no patch", badpatch, true, 1, false},
        {"whole", good, true, 2, true},
    };
    // Every case reuses the same file name, group and id, so a pack that loads is freed before the
    // next round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("x.pak", c.data);
        SoundPack* p = audloadpack(4, "audio\\x.pak", audgetmemclass());
        ASSERT_EQ(p != nullptr, c.loads);
        if (!p)
            continue;
        EXPECT_EQ(p->entrycount, c.entries);
        // A pack cut to no entries still loads, so entries[0] may be read only when the count is
        // not zero.
        if (c.entries) {
            EXPECT_EQ(p->entries[0].bankindex >= 0, c.inbank);
        }
        if (c.entries && !c.inbank) {
            EXPECT_LT(audplayentry(&p->entries[0], 100, 64), 0);
        }
        audfreepack(p);
    }
    EXPECT_EQ(audloadpack(4, "audio\\missing.pak", audgetmemclass()), nullptr);
}

}
