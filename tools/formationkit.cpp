// The formation archive from the formation model (formationgen, and the
// match runner when the install tree has no archive).
//
// MODEL is data/match/formations.txt: base spots per slot, how each line
// follows the ball, and the kick-off, penalty and set-piece spots. For every
// zone of the ball the open-play pair A is the line pulled towards the ball,
// compact and deep; pair B the same wide and advanced. Set pieces from the
// model's row up send the taking team's midfield and attack into the box
// and put the other team goal-side; elsewhere the taking team takes pair B
// and the other team pair A. The output is the same bytes every run.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "match/formationfile.h"
#include "matchkit.h"

namespace {

struct Spot {
    int x = 0, z = 0;
    bool set = false;
};
struct Line {
    int pullx = 0, pullz = 0, compact = 100, deep = 0, wide = 100, advance = 0;
    bool set = false;
};
struct Model {
    Spot base[FORMATION_SLOTS];
    Line line[5];
    Spot kickoff[FORMATION_SLOTS][2];
    Spot penalty[FORMATION_SLOTS][2];
    Spot box[FORMATION_SLOTS];
    Spot guard[FORMATION_SLOTS];
    int zmin = -76, zmax = 76, keeperzmin = -82, keeperzmax = -66, xreach = 44, keeperxreach = 10;
    int setpiecerow = -1;
};

int lineof(int slot)
{
    return slot == 0 ? 0 : slot == 1 ? 1 : 2 + (slot - 2) / 5;
}

bool fail(const std::string& where, const char* why)
{
    std::fprintf(stderr, "formationgen: %s: %s\n", where.c_str(), why);
    return false;
}

bool readmodel(const char* path, Model& m)
{
    std::vector<KitLine> lines;
    if (!readkitsource(path, lines))
        return fail(path, "cannot read the model");
    for (const auto& [where, text] : lines) {
        std::istringstream words(text);
        std::string key;
        words >> key;
        std::vector<int> v;
        for (int n; words >> n;)
            v.push_back(n);
        if (!words.eof())
            return fail(where, "numbers expected");
        auto slotted = [&](size_t count) {
            return v.size() == count && v[0] >= 0 && v[0] < FORMATION_SLOTS;
        };
        if (key == "base" && slotted(3)) {
            m.base[v[0]] = {v[1], v[2], true};
        } else if (key == "line" && v.size() == 7 && v[0] >= 0 && v[0] < 5) {
            m.line[v[0]] = {v[1], v[2], v[3], v[4], v[5], v[6], true};
        } else if (key == "limits" && v.size() == 6) {
            m.zmin = v[0], m.zmax = v[1], m.keeperzmin = v[2], m.keeperzmax = v[3], m.xreach = v[4],
            m.keeperxreach = v[5];
        } else if (key == "kickoff" && slotted(5)) {
            m.kickoff[v[0]][0] = {v[1], v[2], true};
            m.kickoff[v[0]][1] = {v[3], v[4], true};
        } else if (key == "penalty" && slotted(5)) {
            m.penalty[v[0]][0] = {v[1], v[2], true};
            m.penalty[v[0]][1] = {v[3], v[4], true};
        } else if (key == "setpiece" && v.size() == 1 && v[0] >= 0 && v[0] < FORMATION_ROWS) {
            m.setpiecerow = v[0];
        } else if (key == "boxspot" && slotted(3)) {
            m.box[v[0]] = {v[1], v[2], true};
        } else if (key == "guardspot" && slotted(3)) {
            m.guard[v[0]] = {v[1], v[2], true};
        } else {
            return fail(where, "not a line of the model");
        }
    }
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        if (!m.base[s].set || !m.kickoff[s][0].set || !m.penalty[s][0].set || !m.box[s].set || !m.guard[s].set)
            return fail(path, ("slot " + std::to_string(s) + " lacks a spot").c_str());
    for (const Line& l : m.line)
        if (!l.set)
            return fail(path, "a line lacks its parameters");
    if (m.setpiecerow < 0)
        return fail(path, "no set-piece row");
    return true;
}

// Divides rounding half away from zero, so that both halves of the pitch
// come out as mirror images.
int divround(int a, int b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// The ball at the centre of a zone, in formation units.
void zonecentre(int zone, int* x, int* z)
{
    const int column = zone % FORMATION_COLUMNS, row = zone / FORMATION_COLUMNS;
    *x = divround((column - 6) * FORMATION_REFWIDTH, 11 * FORMATION_UNIT);
    *z = divround((row - 11) * FORMATION_REFLENGTH, 21 * FORMATION_UNIT);
}

FormationPair clamped(const Model& m, int slot, int x, int z)
{
    const bool keeper = slot == 0;
    const int reach = keeper ? m.keeperxreach : m.xreach;
    x = std::clamp(x, -reach, reach);
    z = keeper ? std::clamp(z, m.keeperzmin, m.keeperzmax) : std::clamp(z, m.zmin, m.zmax);
    return FormationPair{int8_t(x), int8_t(z)};
}

void openplay(const Model& m, int slot, int zone, FormationPair out[2])
{
    int bx, bz;
    zonecentre(zone, &bx, &bz);
    const Line& l = m.line[lineof(slot)];
    const int x = m.base[slot].x + divround(l.pullx * bx, 100);
    const int z = m.base[slot].z + divround(l.pullz * bz, 100);
    out[0] = clamped(m, slot, divround(x * l.compact, 100), z - l.deep);
    out[1] = clamped(m, slot, divround(x * l.wide, 100), z + l.advance);
}

void generate(const Model& m, FormationData& d)
{
    for (int s = 0; s < FORMATION_SLOTS; ++s) {
        for (int k = 0; k < 2; ++k) {
            d.kickoff[s][k] = FormationPair{int8_t(m.kickoff[s][k].x), int8_t(m.kickoff[s][k].z)};
            d.penalty[s][k] = FormationPoint16{int16_t(m.penalty[s][k].x), int16_t(m.penalty[s][k].z)};
        }
        for (int zone = 0; zone < FORMATION_ZONES; ++zone) {
            openplay(m, s, zone, d.play[s][zone]);
            int bx, bz;
            zonecentre(zone, &bx, &bz);
            const int row = zone / FORMATION_COLUMNS;
            const bool forward = lineof(s) >= 3;
            // The team taking the set piece, attacking +z.
            if (row >= m.setpiecerow)
                d.setpiece[s][zone][0] = clamped(m, s, m.box[s].x + (forward ? divround(bx, 5) : 0), m.box[s].z);
            else
                d.setpiece[s][zone][0] = d.play[s][zone][1];
            // The other team sees the spot from its own end: zone 298 - zone.
            const int theirs = FORMATION_ZONES - 1 - zone;
            if (row >= m.setpiecerow) {
                // Goal-side, drawn towards the ball's side (its x is -bx there).
                d.setpiece[s][zone][1] = clamped(m, s, m.guard[s].x - (s ? divround(bx, 5) : 0), m.guard[s].z);
            } else {
                FormationPair pairs[2];
                openplay(m, s, theirs, pairs);
                d.setpiece[s][zone][1] = pairs[0];
            }
        }
    }
}

}  // namespace

bool makeformationarchive(const std::string& model, std::vector<uint8_t>& image)
{
    Model m;
    if (!readmodel(model.c_str(), m))
        return false;
    auto data = std::make_unique<FormationData>();
    generate(m, *data);
    if (!buildformationarchive(*data, image))
        return fail(model, "the archive cannot be built");
    return true;
}

bool makematchkitfile(const std::string& sourcedir, const char* name, std::vector<uint8_t>& out)
{
    const std::string source = sourcedir + "/";
    const std::string file = name ? name : "";
    if (file == "gen4tbls.viv")
        return makeformationarchive(source + "formations.txt", out);
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".sci") == 0) {
        std::vector<SceneScriptFile> scripts;
        if (!makescenescripts(source + "scenes.txt", scripts))
            return false;
        for (SceneScriptFile& s : scripts)
            if (s.name == file) {
                out = std::move(s.bytes);
                return true;
            }
        return false;
    }
    if (file != "anim.mo" && file != "aiseqs.tbi")
        return false;
    std::vector<uint8_t> bank, table;
    if (!makemotionkit(source + "skeleton.txt", source + "motions.txt", source + "playeranims.txt", bank, &table))
        return false;
    out = file == "anim.mo" ? bank : table;
    return true;
}
