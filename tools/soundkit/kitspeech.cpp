// Speech: the commentator's phrase files ("PHRS.INF", "PHRS.HDR",
// "TYPE.PBK", "PHRS.PBK") by data/speech/phrases.txt, the team and player
// name packs of every team and player of the database, and the front end's
// read-out lines by data/speech/frontend.txt, spoken by espeak-ng. A phrase
// that cannot be spoken becomes a short silence and a line of the report.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "audio/packwrite.h"
#include "audio/phrasewrite.h"
#include "soundkit/kit.h"
#include "soundkit/voice.h"

namespace soundkit {

using namespace synth;

namespace {

constexpr int ROWS_MAX = 4096;
constexpr size_t FRONTEND_PACK = 45000;   // a front-end sample buffer
constexpr size_t FRONTEND_SAMPLE = 44932; // the same, less the pack built in front
constexpr double SILENCE = 0.25;          // what an unspoken phrase holds
// The speech's peak (a share of full scale), and above what share of it its
// loudness is evened out, by how much.
constexpr double SPEECH_PEAK = 0.6, SPEECH_KNEE = 0.1, SPEECH_RATIO = 4.0;

// Speaks texts into loose patches, each (text, voice, rate) once.
class Phrases {
public:
    Phrases(Kit& kit) : kit(kit), speaker(kit.espeak, kit.speechcache) {}

    const Speaker& engine() const { return speaker; }

    // A patch of `text` spoken in `voice`, at 22050 Hz or, with `half`,
    // 11025 Hz. `where` names the file for the report.
    const std::vector<uint8_t>& patch(const std::string& text, Voice voice, bool half, const std::string& where)
    {
        const std::string key = text + "|" + std::to_string(int(voice)) + (half ? "|h" : "|f");
        const auto at = made.find(key);
        if (at != made.end()) {
            if (at->second.second)
                kit.report.push_back("silent: " + where + " \"" + text + "\"");
            return at->second.first;
        }
        Wave w = speaker.say(text, voice);
        const bool silent = w.empty();
        if (silent) {
            w = silence(SILENCE);
            kit.report.push_back("silent: " + where + " \"" + text + "\"");
        }
        if (half)
            w = halfrate(w);
        // Silence is written as PCM zeros, which the check finds; speech as
        // ADPCM. The commentary must carry over the crowd, even over a goal's
        // roar: its loudness is evened out, so that its quiet syllables are
        // heard too, and it is written loud, though its peak still leaves the
        // crowd, a reaction and the match's effects room below full scale.
        compress(w, SPEECH_KNEE, SPEECH_RATIO);
        PatchSpec p = samplepatch(topcm(w, SPEECH_PEAK), 1, !silent);
        if (half)
            p.regions[0].rate = RATE / 2;
        p.regions[0].quality = half ? 100 : -1;
        return made.emplace(key, std::make_pair(writepatch(p), silent)).first->second.first;
    }

private:
    Kit& kit;
    Speaker speaker;
    std::map<std::string, std::pair<std::vector<uint8_t>, bool>> made;
};

// "C. Kastette" is called "Kastette".
std::string surname(const std::string& name)
{
    const size_t dot = name.find(". ");
    return dot != std::string::npos && dot < 3 ? name.substr(dot + 2) : name;
}

void writephrases(Kit& kit, Phrases& speech)
{
    int rowcount = 0;
    std::map<int, std::vector<std::pair<int, std::string>>> rows;   // row -> (type, text)
    std::vector<std::pair<int, std::string>> pool;
    for (const auto& w : table(kit.text("speech/phrases.txt"))) {
        if (w[0] == "rows" && w.size() == 2) {
            rowcount = std::atoi(w[1].c_str());
        } else if (w[0] == "row" && w.size() >= 4) {
            const int row = std::atoi(w[1].c_str()), type = std::atoi(w[2].c_str());
            if (row < 0 || row >= ROWS_MAX || (type != 0 && type != 2 && type != 4 && type != 6 && type != 7)) {
                kit.fault("phrases.txt: row " + w[1] + " or its type is out of range");
                continue;
            }
            for (size_t i = 3; i < w.size(); ++i)
                if (w[i] != "|")
                    rows[row].push_back({type, w[i]});
            if (rows[row].size() > 4)
                kit.fault("phrases.txt: row " + w[1] + " has more than four variants");
        } else if (w[0] == "pool" && w.size() == 3) {
            pool.push_back({std::atoi(w[1].c_str()), w[2]});
        } else {
            kit.fault("phrases.txt: a line not understood: " + w[0]);
        }
    }
    if (rowcount <= 0 || rowcount > ROWS_MAX || pool.empty()) {
        kit.fault("phrases.txt: needs the row count and a pool");
        return;
    }
    std::vector<std::vector<PhraseVariantSpec>> specs(static_cast<size_t>(rowcount));
    size_t next = 0;
    int variants = 0;
    for (int r = 0; r < rowcount; ++r) {
        std::vector<std::pair<int, std::string>> texts = rows[r];
        if (texts.empty())
            for (int v = 0; v <= r % 4; ++v)
                texts.push_back(pool[next++ % pool.size()]);
        for (const auto& [type, text] : texts) {
            char where[40];
            std::snprintf(where, sizeof where, "row %d", r);
            specs[size_t(r)].push_back({uint8_t(type), speech.patch(text, Voice::commentator, false, where)});
            ++variants;
        }
    }
    const std::string version = "varovm speech 1, " + speech.engine().version();
    const PhraseFiles f = writephrasefiles(specs, 0, version);
    if (f.data.empty()) {
        kit.fault("the phrase archives cannot be built");
        return;
    }
    kit.speechversion = version;
    kit.put("audio/phrs/PHRS.INF", f.info, version);
    kit.put("audio/phrs/PHRS.HDR", f.header, std::to_string(rowcount) + " rows");
    kit.put("audio/phrs/TYPE.PBK", f.types, std::to_string(variants) + " variants");
    kit.put("audio/phrs/PHRS.PBK", f.data, "the variants' records");
}

void writenames(Kit& kit, Phrases& speech)
{
    std::map<int, bool> teams;
    char name[48];
    for (const KitTeam& t : kit.teams()) {
        if (!teams[t.namepack]) {
            teams[t.namepack] = true;
            // Entry 0 names a team, entry 1 the second of two.
            for (const auto& [prefix, voice] : {std::pair{"A", Voice::frontendA}, std::pair{"G", Voice::frontendG}}) {
                std::snprintf(name, sizeof name, "audio/team/%s_T%04d.PBK", prefix, std::clamp(t.namepack, 0, 9999));
                std::vector<SoundPackSpec> entries = {
                    {"name", 0, speech.patch(t.name + ".", voice, false, name)},
                    {"second", 0, speech.patch("and " + t.name + ".", voice, false, name)}};
                kit.put(name, writesoundpack(1, entries), t.name, FRONTEND_PACK);
            }
        }
        for (const KitPlayer& p : t.players) {
            // Six ways of saying a name: plain, excited, asking, in turn.
            const std::string called = surname(p.name);
            std::snprintf(name, sizeof name, "audio/plrs/P%05d.PBK", std::clamp(p.namesample, 0, 99999));
            const char* endings[6] = {".", "!", ",", "?", ".", "!"};
            std::vector<SoundPackSpec> entries;
            for (int e = 0; e < 6; ++e)
                entries.push_back({"name" + std::to_string(e), 0,
                                   speech.patch(called + endings[e], Voice::commentator, true, name)});
            kit.put(name, writesoundpack(3, entries), p.name);
        }
    }
}

void writefrontend(Kit& kit, Phrases& speech)
{
    int numbers = 0, teamfrom = 0;
    std::map<std::string, std::vector<std::string>> lines;
    for (const auto& w : table(kit.text("speech/frontend.txt"))) {
        if (w[0] == "numbers" && w.size() == 2)
            numbers = std::atoi(w[1].c_str());
        else if (w[0] == "teamphrases" && w.size() == 2)
            teamfrom = std::atoi(w[1].c_str());
        else if (w.size() == 2)
            lines[w[0]].push_back(w[1]);
        else
            kit.fault("frontend.txt: a line not understood: " + w[0]);
    }
    for (const char* set : {"schedule", "standings", "team", "fixed"})
        if (lines[set].empty()) {
            kit.fault(std::string("frontend.txt: no ") + set + " lines");
            return;
        }
    if (numbers <= 0 || numbers > 1000 || teamfrom <= 0 || teamfrom > numbers) {
        kit.fault("frontend.txt: the numbers are out of range");
        return;
    }
    char name[64];
    for (const auto& [prefix, voice] : {std::pair{"A", Voice::frontendA}, std::pair{"G", Voice::frontendG}})
        for (const auto& [set, folder, shortname] :
             {std::tuple{"schedule", "schedule", "sch"}, std::tuple{"standings", "standing", "std"}})
            for (int n = 0; n < numbers; ++n) {
                const std::vector<std::string>& pool = n >= teamfrom ? lines["team"] : lines[set];
                const std::string& text = pool[size_t(n >= teamfrom ? n - teamfrom : n) % pool.size()];
                std::snprintf(name, sizeof name, "audio/pbp/%s/%s_%s%03d.smp", folder, prefix, shortname, n);
                kit.put(name, speech.patch(text, voice, true, name), text, FRONTEND_SAMPLE);
            }
    kit.put("audio/team/A_FE_USA.SMP",
            speech.patch(lines["fixed"][0], Voice::frontendA, false, "audio/team/A_FE_USA.SMP"), lines["fixed"][0],
            FRONTEND_SAMPLE);
}

}  // namespace

void writespeech(Kit& kit)
{
    Phrases speech(kit);
    if (!speech.engine().available())
        kit.report.push_back("espeak-ng (" + kit.espeak + ") cannot be loaded: every phrase is silent");
    writephrases(kit, speech);
    writenames(kit, speech);
    writefrontend(kit, speech);
}

}  // namespace soundkit
