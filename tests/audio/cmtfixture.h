// A match for the commentary engine's tests: the scripted pitch of the match
// tests (two teams of 11, the ball at the centre), play running in the first
// half, and the engine opened with hooks that record what it asks for:
// phrases, sentences, names, effects, crowd reactions and levels. The
// tuning files come from `files` (none: the built-in tables).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/cmtinternal.h"
#include "audio/cmtrecorder.h"
#include "audio/cmtrows.h"
#include "audio/commentary.h"
#include "match/teamfixture.h"
#include "shell/gamerandom.h"

namespace cmtfixture {

struct Said {
    int32_t row, variant, nameid, team, urgency;
    uint32_t time;
};
struct Sound {
    std::string what;
    int32_t a, b, c;
    uint32_t time;
};

inline std::vector<Said> said;       // event phrases
inline std::vector<Said> sentence;   // sentence phrases
inline std::vector<Said> names;      // names said alone (row = kind)
inline std::vector<Sound> sounds;
inline std::map<std::string, std::vector<uint8_t>> files;
inline std::map<int32_t, int32_t> variantsof;   // rows with another count
inline int32_t defaultvariants = 3;
inline int acceptsay = 1;
inline int reservations, frees;

inline void* freeblock(void* b)
{
    if (b)
        frees++;
    std::free(b);
    return nullptr;
}
inline int reserve(const char*, void** owner, uint32_t size)
{
    reservations++;
    *owner = std::calloc(1, size);
    return *owner != nullptr;
}
inline int load(const char* name, void* buffer, uint32_t size)
{
    auto it = files.find(name);
    if (it == files.end())
        return 0;
    if (it->second.size() != size)
        return -1;
    std::memcpy(buffer, it->second.data(), size);
    return 1;
}
inline int variants(int32_t row)
{
    auto it = variantsof.find(row);
    return it != variantsof.end() ? it->second : cmtrowknown(row) ? defaultvariants : 0;
}
inline int sayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency)
{
    said.push_back({row, variant, nameid, team, urgency, matchstate.matchticks});
    return acceptsay;
}
inline int addphrase(int32_t row, int32_t variant, int32_t urgency)
{
    sentence.push_back({row, variant, -1, -1, urgency, matchstate.matchticks});
    return 1;
}
inline int sayname(int32_t nameid, int32_t kind)
{
    names.push_back({kind, 0, nameid, -1, 0, matchstate.matchticks});
    return 1;
}
inline void sound(const char* what, int32_t a, int32_t b = 0, int32_t c = 0)
{
    sounds.push_back({what, a, b, c, matchstate.matchticks});
}

inline void install()
{
    cmtsetbasehooks(freeblock, reserve, load, nullptr);
    cmtsetspeechhooks(sayname, nullptr, variants, sayevent, addphrase, [] {
        sound("sentence", 0);
        return 1;
    });
    cmtseteventhooks([](int32_t e, int32_t v) { sound("effect", e, v); },
                     [](int32_t bank, int32_t e, int32_t pan, int32_t v) {
                         sound(bank ? "ambient" : "placed", e, pan, v);
                     },
                     [](int32_t r, int32_t v) { sound("react", r, v); }, [](int32_t v) { sound("ambience", v); },
                     [](int32_t l) { sound("level", l); },
                     [](int32_t k, int32_t, int32_t, int32_t o, int32_t) { sound("chant", k, o); },
                     [](int32_t t) { sound("fadechants", t); }, [](int32_t s, int32_t v) { sound("anthem", s, v); },
                     [] { sound("fadeanthem", 0); }, [](int32_t v) { sound("cheer", v); },
                     [](int32_t e, int32_t v) { sound("boosted", e, v); });
}

inline int count(const std::vector<Sound>& list, const char* what, int32_t a)
{
    int n = 0;
    for (const Sound& s : list)
        n += s.what == what && s.a == a;
    return n;
}

inline std::vector<int32_t> rows()
{
    std::vector<int32_t> r;
    for (const Said& s : said)
        r.push_back(s.row);
    return r;
}

// A phrase table file for a language with some rows' attributes changed.
inline std::vector<uint8_t> phrasefile(int32_t language = 0)
{
    std::vector<uint8_t> f(CMT_PHRASEFILESIZE);
    cmtwritephrasetable(f.data(), language);
    return f;
}
inline void setrow(std::vector<uint8_t>& f, int32_t row, uint8_t repeat, uint8_t urgency, uint8_t chance)
{
    uint8_t* r = f.data() + 804 + row * 4;
    r[0] = repeat;
    r[2] = urgency;
    r[3] = chance;
    cmtsealphrasetable(f.data());
}
// Phrase spacing window (kind 0) or name window (kind 1) of every zone.
inline void setwindows(std::vector<uint8_t>& f, int kind, int32_t min, int32_t max)
{
    for (int z = 0; z < 8; z++) {
        uint8_t* w = f.data() + (kind ? 540 + z * 8 : 676 + z * 16);
        std::memcpy(w, &min, 4);
        std::memcpy(w + 4, &max, 4);
    }
    cmtsealphrasetable(f.data());
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        teamfixture::reset();
        said.clear();
        sentence.clear();
        names.clear();
        sounds.clear();
        files.clear();
        variantsof.clear();
        defaultvariants = 3;
        acceptsay = 1;
        reservations = frees = 0;
        seedgamerandom(5);
        MatchState& m = matchstate;
        m.gametype = GAMETYPE_FRIENDLY;
        m.halflength = 5;
        m.periodlength = 300;
        m.periodnumber = 0;
        m.periodkind = PERIOD_FIRSTHALF;
        m.elapsed = 60;
        m.matchticks = 10000;
        m.simticks = 2;
        m.restartkind = RESTART_INPLAY;
        for (int i = 0; i < 22; i++)
            infos[i].id = static_cast<uint16_t>(100 + i);
        for (int i = 0; i < 22; i++)
            matchstate.players[i].info = &infos[i];
        install();
        cmtsetspeechlanguage(0);
        cmtresetengine();
    }
    void TearDown() override
    {
        cmtclosematch();
        cmtstoprecording();
    }
    // Opens the match as the game does and starts the first period.
    void open()
    {
        ASSERT_EQ(cmtopenmatch(), 1);
        cmtresetmatch();
        cmtinitsim();
        cmtresetplay();
        said.clear();
        sounds.clear();
    }
    // Runs n updates of two clock units each.
    void run(int n)
    {
        for (int i = 0; i < n; i++) {
            matchstate.matchticks += 2;
            cmtupdate();
        }
    }
    PlayerInfo infos[22]{};
};

}  // namespace cmtfixture
