// Scene scripts come from the install tree as they are: any byte string in
// place of a ".sci" file is filed whole or refused (-3) with nothing filed,
// and a filed script plays through to its end, every player of both teams
// bound, without a byte read outside the image.
//
// The seeds are the kit's scripts from the install tree when it has been
// built, and scripts of every command kind made by the script writer. See
// tests/fuzzing.h for the two ways to run it.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/scenefile.h"
#include "match/scenes.h"
#include "match/teamblock.h"
#include "scenefixture.h"

namespace {

void setupmatch()
{
    static const bool done = [] {
        scenefixture::startmatch();
        return true;
    }();
    (void)done;
}

int32_t filed()
{
    int32_t n = 0;
    for (int g = 1; g <= SCENEGROUPS; g++)
        n += aiscenegroupcount(g);
    return n;
}

const char* checkscene(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return nullptr;
    setupmatch();
    aiinitscenes();
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, image.get());
    const int32_t before = filed();
    const int r = airegisterscene(-1, image.get(), uint32_t(size));
    if (r != 2 && r != -3)
        return "a result other than filed or refused";
    if (r == -3)
        return filed() == before ? nullptr : "a refused script was filed";
    if (filed() != before + 1 && (image[0] & 15) == 0)
        return "a filed script is not in its group";

    for (PlayerContext& p : matchstate.players)
        p.state = 385;
    matchstate.flags &= ~MATCHFLAG_FASTWAIT;
    aiscenerequest(image[0]);
    std::vector<PlayerContext*> bound;
    for (MatchTeamBlock& b : matchstate.teams)
        for (uint32_t i = 0; i < b.onpitch; i++)
            if (aiscenebindplayer(b.players[i]) == 1)
                bound.push_back(b.players[i]);
    aiscenereferee();
    const uint32_t length = readle16(image.get() + 6);
    for (uint32_t frame = 0; frame <= length + 1 && aiscenestate() == SCENE_RUNNING; frame++)
        for (PlayerContext* p : bound)
            aisceneanimcallback(&p->motion);
    if (!bound.empty() && aiscenestate() == SCENE_RUNNING)
        return "a bound scene did not end after its length";
    if (aiunregisterscene(-1, image.get()) != 1)
        return "a filed script could not be unregistered";
    return nullptr;
}

using scenefixture::cmd;

// A script with every command kind: two role sets, a referee track.
FuzzBytes everykind(uint8_t id)
{
    SceneScript s;
    s.sceneid = id;
    s.length = 12;
    s.header = {cmd(0, SCENECMD_ANCHORTAG, 1, 2), cmd(0, SCENECMD_CUE, 3), cmd(1, SCENECMD_ANCHORTEAM, 0),
                cmd(2, SCENECMD_ORIGINVENUE), cmd(3, SCENECMD_ORIGINREFEREE), cmd(4, SCENECMD_CUE, 5),
                cmd(5, SCENECMD_ORIGINCENTRE), cmd(11, SCENECMD_END)};
    for (int k = 0; k < 2; k++) {
        SceneTrack t;
        t.commands = {cmd(0, 4, 10, 20, -30, 15), cmd(0, 9, 0, 4, 0), cmd(0, 12, 40), cmd(6, 5, -5, 5, 5, 45),
                      cmd(7, 13, 30), cmd(8, 10, 1, 1, 1), cmd(9, 11, 2, 2, 2)};
        s.cameras.push_back(t);
    }
    for (int set = 0; set < 2; set++)
        for (int c = 0; c < 11; c++) {
            SceneTrack t;
            t.tag = int16_t(c);
            t.commands = {cmd(0, SCENECMD_PLACE, c - 5, 0, set ? 6 : -6), cmd(0, SCENECMD_ANIM, 45, 458, 0x0480),
                          cmd(1, SCENECMD_TURNSTEP, 10), cmd(2, SCENECMD_RATE, 0, 1), cmd(3, SCENECMD_TARGET, c, 0, 2),
                          cmd(4, 5, c, 0, 3), cmd(5, SCENECMD_LOOK, 270), cmd(9, SCENECMD_END)};
            s.players.push_back(t);
        }
    s.rolesets = {{1, 11}, {2, 11}};
    s.referee.commands = {cmd(0, SCENECMD_ANIM, 0, 458, 0x0480), cmd(3, SCENECMD_TARGET, 2, 0, 2), cmd(10, SCENECMD_END)};
    FuzzBytes b;
    buildscenescript(s, b);
    return b;
}

std::vector<FuzzBytes> seeds()
{
    std::vector<FuzzBytes> out = {everykind(0x20), everykind(0x10), everykind(0x81), everykind(0xB0)};
#if defined(VAROVM_GAME_DIR)
    const std::filesystem::path kit = std::filesystem::path(VAROVM_GAME_DIR) / "common";
#elif defined(VAROVM_SOURCE_DIR)
    const std::filesystem::path kit = std::filesystem::path(VAROVM_SOURCE_DIR) / "build" / "game" / "common";
#else
    const std::filesystem::path kit;
#endif
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(kit, error))
        if (e.path().extension() == ".sci")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        out.push_back(fuzzreadfile(f));
    return out;
}

}  // namespace

VAROVM_FUZZ_TARGET(SceneScriptFuzz, checkscene, seeds)
