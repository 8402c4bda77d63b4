// The scene scripts of the data set, made from data/match/scenes.txt: per
// script its file name, request code, length, role sets, animation, style
// and sound cue, and its camera tracks. Each style places the players of
// the role sets, starts their animation, gives them a target and ends every
// track two frames before the scene's end, when the header ends the scene.
// The scripts are written through the scene file writer; the output is the
// same bytes every run. scenegen writes them into the install tree; the
// match runner makes them in memory when the tree lacks one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/animblock.h"
#include "match/setpieceanims.h"
#include "match/scenefile.h"
#include "matchkit.h"

namespace {

bool fail(const std::string& where, const std::string& why)
{
    std::fprintf(stderr, "scenes: %s: %s\n", where.c_str(), why.c_str());
    return false;
}

// An animation's number, or the name of a move of setpieceanims.h.
bool animnumber(const std::string& text, int* out)
{
    if ((*out = setpieceanimnumber(text)) >= 0)
        return true;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    *out = int(v);
    return !text.empty() && end && *end == 0;
}

struct Scene {
    std::string file, style, where;
    int code = 0, length = 0, anim = 0, cue = 0;
    std::vector<int> conditions;
    std::vector<std::vector<int>> cameras;   // eye x, y, z, aim y, zoom
};

SceneCommand command(int frame, int16_t kind, int x = 0, int y = 0, int z = 0, int value = 0)
{
    SceneCommand c;
    c.frame = uint16_t(frame);
    c.kind = kind;
    c.x = int16_t(x);
    c.y = int16_t(y);
    c.z = int16_t(z);
    c.value = int16_t(value);
    return c;
}

// Rate 1.0 (twice the low byte, in 1/256) and a blend of 4 frames.
constexpr int ANIMRATEBLEND = (4 << 8) | 128;

SceneScript build(const Scene& s)
{
    SceneScript out;
    out.sceneid = uint8_t(s.code);
    out.length = uint16_t(s.length);
    out.header.push_back(s.style == "huddle" ? command(0, SCENECMD_ANCHORTEAM, 0) : command(0, SCENECMD_ORIGINCENTRE));
    if (s.cue)
        out.header.push_back(command(0, SCENECMD_CUE, s.cue));
    out.header.push_back(command(s.length - 1, SCENECMD_END));
    for (size_t k = 0; k < s.cameras.size(); ++k) {
        const std::vector<int>& c = s.cameras[k];
        SceneTrack t;
        t.tag = int16_t(k);
        t.commands = {command(0, SCENECMD_TARGET, c[0], c[1], c[2], 0), command(0, SCENECMD_AIM, 0, c[3], 0),
                      command(0, SCENECMD_ZOOM, c[4]),
                      // Half-way through the eye closes in by a quarter.
                      command(s.length / 2, SCENECMD_TARGET, c[0] * 3 / 4, c[1] * 3 / 4, c[2] * 3 / 4, 45)};
        out.cameras.push_back(t);
    }
    const int last = s.length - 2;
    for (size_t set = 0; set < s.conditions.size(); ++set) {
        out.rolesets.push_back({uint8_t(s.conditions[set]), 11});
        for (int i = 0; i < 11; ++i) {
            SceneTrack t;
            t.tag = int16_t(i);
            int x, z, tx, tz, heading;
            if (s.style == "line") {
                // Two lines facing each other across the halfway line.
                x = (i - 5) * 5;
                z = set == 0 ? -6 : 6;
                tx = x;
                tz = z;
                heading = set == 0 ? 0 : 180;
            } else if (s.style == "huddle") {
                // A ring round the anchor that closes in.
                const double a = i * 2 * 3.14159265358979 / 11;
                x = int(std::lround(6 * std::sin(a)));
                z = int(std::lround(6 * std::cos(a)));
                tx = x / 3;
                tz = z / 3;
                heading = (int(std::lround(i * 360.0 / 11)) + 180) % 360;
            } else {
                // Out from the own half towards the halfway line.
                x = (i - 5) * 8;
                z = -30 - (i % 3) * 8;
                tx = x;
                tz = z / 2;
                heading = 0;
            }
            t.commands = {command(0, SCENECMD_PLACE, x, 0, z), command(0, SCENECMD_ANIM, heading, s.anim, ANIMRATEBLEND),
                          command(2, SCENECMD_TARGET, tx, 0, tz), command(last, SCENECMD_END)};
            out.players.push_back(t);
        }
    }
    out.referee.commands = {command(0, SCENECMD_ANIM, 0, ANIM_STANDING, ANIMRATEBLEND), command(last, SCENECMD_END)};
    return out;
}

bool readscenes(const char* path, std::vector<Scene>& scenes)
{
    std::vector<KitLine> lines;
    if (!readkitsource(path, lines))
        return fail(path, "cannot read");
    for (const auto& [where, text] : lines) {
        std::istringstream words(text);
        std::string key;
        words >> key;
        if (key == "scene") {
            Scene s;
            std::string roles, anim;
            if (!(words >> s.file >> s.code >> s.length >> roles >> anim >> s.style >> s.cue) || !animnumber(anim, &s.anim) ||
                (s.style != "line" && s.style != "huddle" && s.style != "spread") || s.length < 4 ||
                s.length > 0xFFFF || s.anim < 0 || s.anim >= ANIM_COUNT || s.file.size() > 13)
                return fail(where, "expected: scene FILE CODE LENGTH ROLESETS ANIM STYLE CUE");
            std::istringstream list(roles);
            for (std::string c; std::getline(list, c, ',');)
                s.conditions.push_back(std::atoi(c.c_str()));
            s.where = where;
            scenes.push_back(s);
        } else if (key == "camera" && !scenes.empty()) {
            std::vector<int> c(5);
            for (int& v : c)
                if (!(words >> v))
                    return fail(where, "expected: camera EYEX EYEY EYEZ AIMY ZOOM");
            scenes.back().cameras.push_back(c);
        } else {
            return fail(where, "not a line of the scene list");
        }
    }
    return true;
}

}  // namespace


bool makescenescripts(const std::string& list, std::vector<SceneScriptFile>& out)
{
    std::vector<Scene> scenes;
    if (!readscenes(list.c_str(), scenes))
        return false;
    out.clear();
    for (const Scene& s : scenes) {
        SceneScriptFile f;
        f.name = s.file;
        std::string why;
        if (!buildscenescript(build(s), f.bytes, &why))
            return fail(s.where, why);
        out.push_back(std::move(f));
    }
    return true;
}
