// histtool: writes the front end's knowledge files from their readable
// sources and checks such files.
//
//   histtool write GAMEDIR SOURCES   from SOURCES (data/fe): history/en.his.txt,
//                                    history/results.txt, history/en.tri.txt and
//                                    credits.txt into GAMEDIR's fe\teamhist.eng\en.his,
//                                    zvelm.res, zinter.res, en.tri and fe\ukcred.bin
//   histtool check FILE              "ok KIND N" (his, res, tri, credits and the
//                                    count of teams, keys or entries), or
//                                    "refused: REASON" (exit 1)
//
// The same sources give the same bytes on every run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fe/screens/credits.h"
#include "fe/screens/histfiles.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: histtool write GAMEDIR SOURCES | check FILE\n");
    return 2;
}

// lines and numbers run in parallel: numbers[i] belongs to lines[i], which lets the parsers walk
// the kept lines and still report a position in the file.
struct Source {
    std::string path;
    std::vector<std::string> lines;   // comments and blank lines dropped
    std::vector<int> numbers;         // each line's number in the file
};

bool readsource(const std::string& path, Source& out)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "histtool: cannot read %s\n", path.c_str());
        return false;
    }
    out.path = path;
    std::string line;
    // n also counts the lines that are skipped, so messages match what an editor shows.
    for (int n = 1; std::getline(in, line); n++) {
        // Dropping the carriage return lets sources with Windows line ends parse the same. Leading
        // blanks stay, so keywords and '#' have to stand in the first column.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        out.lines.push_back(line);
        out.numbers.push_back(n);
    }
    return true;
}

// i is an index into the kept lines, not a line number. An index past the end, as with a source
// that has no lines, prints 0. The result is false so that a parser can return the call itself.
bool fail(const Source& s, size_t i, const char* why)
{
    std::fprintf(stderr, "histtool: %s:%d: %s\n", s.path.c_str(), i < s.numbers.size() ? s.numbers[i] : 0, why);
    return false;
}

// The word has to be the whole line or be followed by a space: "q" matches "q Who won?" but not
// "quarter". rest gets what follows that one space, or an empty string for the bare word.
bool startswith(const std::string& line, const char* word, std::string* rest)
{
    const std::string w(word);
    if (line == w) {
        *rest = "";
        return true;
    }
    if (line.compare(0, w.size() + 1, w + " ") != 0)
        return false;
    *rest = line.substr(w.size() + 1);
    return true;
}

// A column's sections wrapped as a multitext part.
std::string multitext(const std::vector<std::string>& sections)
{
    // The size stated is 64 plus, for each section, four times its bytes and 64 more: a single
    // section of 100 bytes gives 64 + 400 + 64 = 528.
    size_t size = 64;
    for (const std::string& s : sections)
        size += 4 * s.size() + 64;
    std::string out = "[multitext]\nnumsections = " + std::to_string(sections.size()) +
                      "\nbufsize = " + std::to_string(size) + "\n\n";
    for (const std::string& s : sections)
        out += "[section]\n" + s + "\n";
    return out;
}

// The source nests as team, column, section, text, and each level needs the one above it open.
// Since "team" is matched as a first word, a line of text that begins with "team " starts a new
// team instead.
bool parsehistory(const Source& s, std::vector<HistoryTeam>& teams)
{
    std::vector<std::vector<std::string>> columns;
    // Wraps the gathered columns and hands them to the last team. It runs when the next team
    // starts and once more after the loop, for the final team; before the first team there is
    // nothing to hand over.
    auto closeteam = [&] {
        if (teams.empty())
            return;
        for (const auto& c : columns)
            teams.back().columns.push_back(multitext(c));
        // Without this the next team would begin with the columns of the one before.
        columns.clear();
    };
    for (size_t i = 0; i < s.lines.size(); i++) {
        std::string rest;
        const std::string& line = s.lines[i];
        if (startswith(line, "team", &rest)) {
            closeteam();
            teams.push_back({uint16_t(std::atoi(rest.c_str())), {}});
        } else if (line == "column") {
            if (teams.empty())
                return fail(s, i, "a column before any team");
            columns.emplace_back();
        } else if (line == "section") {
            if (columns.empty())
                return fail(s, i, "a section before any column");
            columns.back().emplace_back();
        } else {
            if (columns.empty() || columns.back().empty())
                return fail(s, i, "text before any section");
            columns.back().back() += line + "\n";
        }
    }
    closeteam();
    // The first team sets the column count for the rest.
    for (const HistoryTeam& t : teams)
        if (t.columns.size() != teams[0].columns.size())
            return fail(s, 0, "teams of different column counts");
    return !teams.empty() || fail(s, 0, "no team");
}

// Pair records drawn from a seed: a small linear congruential generator,
// so the bytes never depend on the library's.
struct ResultsFile {
    // most is the highest count that can be drawn, itself included. given holds the records that
    // replace drawn ones, by team pair.
    uint32_t seed = 1;
    uint32_t most = 0;
    std::map<std::pair<int, int>, PairRecord> given;
};

// A file line has to come before its pair lines. A second file line of the same name starts that
// file afresh, without the pairs given so far.
bool parseresults(const Source& s, std::vector<uint16_t>& keys, std::map<std::string, ResultsFile>& files)
{
    for (size_t i = 0; i < s.lines.size(); i++) {
        std::string rest;
        const std::string& line = s.lines[i];
        if (startswith(line, "teams", &rest)) {
            std::stringstream in(rest);
            std::string id;
            while (std::getline(in, id, ','))
                keys.push_back(uint16_t(std::atoi(id.c_str())));
        } else if (startswith(line, "file", &rest)) {
            std::stringstream in(rest);
            std::string name;
            ResultsFile f;
            if (!(in >> name >> f.seed >> f.most) || f.most > 80)
                return fail(s, i, "a file line needs a name, a seed and a count below 81");
            files[name] = f;
        } else if (startswith(line, "pair", &rest)) {
            std::stringstream in(rest);
            std::string name;
            int a, b, w, d, l;
            if (!(in >> name >> a >> b >> w >> d >> l) || !files.count(name))
                return fail(s, i, "a pair line needs a known file, two teams and three counts");
            files[name].given[{a, b}] = PairRecord{uint8_t(w), uint8_t(d), uint8_t(l)};
        } else {
            return fail(s, i, "not a teams, file or pair line");
        }
    }
    return !keys.empty() || fail(s, 0, "no teams");
}

// Takes each pair once, the team earlier in keys first: four teams give 6 records, in the order
// 01, 02, 03, 12, 13, 23. Given pairs are looked up in that same order of teams.
std::vector<PairRecord> drawpairs(const std::vector<uint16_t>& keys, const ResultsFile& f)
{
    uint32_t state = f.seed;
    auto next = [&state, &f] {
        // Unsigned arithmetic wraps at 32 bits by definition, and the draw uses the upper half of
        // the state. Seed 1 moves to 1103527590, whose upper half is 16838; with most at 4 the
        // draw is 16838 % 5 = 3.
        state = state * 1103515245u + 12345u;
        return uint8_t((state >> 16) % (f.most + 1));
    };
    std::vector<PairRecord> pairs;
    for (size_t a = 0; a < keys.size(); a++)
        for (size_t b = a + 1; b < keys.size(); b++) {
            // Braces evaluate from left to right, so the three draws have a fixed order. They are
            // made before the lookup, so giving a pair by hand leaves the numbers of the other
            // pairs unchanged.
            PairRecord r{next(), next(), next()};
            if (auto it = f.given.find({keys[a], keys[b]}); it != f.given.end())
                r = it->second;
            pairs.push_back(r);
        }
    return pairs;
}

bool parsetrivia(const Source& s, std::vector<TriviaBlock>& blocks)
{
    // From 1 to 3 this is the number of the choice expected next; at 4 the three choices are in
    // and an answer line is accepted.
    int choices = 0;
    for (size_t i = 0; i < s.lines.size(); i++) {
        std::string rest;
        const std::string& line = s.lines[i];
        if (startswith(line, "key", &rest)) {
            if (choices != 0 && choices != 4)
                return fail(s, i, "a question left without its choices and answer");
            blocks.push_back({uint16_t(std::atoi(rest.c_str())), {}});
            choices = 0;
        } else if (blocks.empty()) {
            return fail(s, i, "a question before any key");
        } else if (startswith(line, "q", &rest)) {
            if (choices != 0 && choices != 4)
                return fail(s, i, "a question left without its choices and answer");
            blocks.back().questions.push_back({rest, {}, {}});
            choices = 1;
        } else if (startswith(line, "c", &rest) && choices >= 1 && choices <= 3) {
            // The index is the value before the increment, less one: the first choice finds 1,
            // fills choices[0] and leaves 2.
            blocks.back().questions.back().choices[choices++ - 1] = rest;
        } else if (startswith(line, "a", &rest) && choices == 4) {
            blocks.back().questions.back().answer = rest;
            choices = 0;
        } else {
            return fail(s, i, "not a key, question, choice or answer line in its place");
        }
    }
    return !blocks.empty() || fail(s, 0, "no key");
}

bool parsecredits(const Source& s, std::vector<CreditsEntry>& entries)
{
    for (size_t i = 0; i < s.lines.size(); i++) {
        std::string rest;
        const std::string& line = s.lines[i];
        // Both words make the same kind of entry, a text's number; the difference exists only in
        // the source.
        if (startswith(line, "heading", &rest) || startswith(line, "line", &rest))
            entries.push_back({CREDITS_TEXTID, uint32_t(std::atoi(rest.c_str())), {}});
        else if (startswith(line, "name", &rest))
            entries.push_back({CREDITS_TEXT, 0, rest});
        else if (line == "blank")
            entries.push_back({CREDITS_BLANK, 0, {}});
        else if (line == "none")
            entries.push_back({CREDITS_NONE, 0, {}});
        else
            return fail(s, i, "not a heading, line, name, blank or none line");
    }
    return true;
}

bool writefile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // The error is not tested here: a directory that could not be made shows as a failed open
    // below.
    std::error_code e;
    std::filesystem::create_directories(path.parent_path(), e);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "histtool: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

int writeall(const std::string& game, const std::string& sources)
{
    const std::filesystem::path dir = std::filesystem::path(game) / "fe" / "teamhist.eng";
    Source his, res, tri, cred;
    std::vector<HistoryTeam> teams;
    std::vector<uint16_t> keys;
    std::map<std::string, ResultsFile> files;
    std::vector<TriviaBlock> blocks;
    std::vector<CreditsEntry> credits;
    // All four sources are read and parsed before the first write, so a mistake in one of them
    // leaves the game's files untouched.
    if (!readsource(sources + "/history/en.his.txt", his) || !parsehistory(his, teams) ||
        !readsource(sources + "/history/results.txt", res) || !parseresults(res, keys, files) ||
        !readsource(sources + "/history/en.tri.txt", tri) || !parsetrivia(tri, blocks) ||
        !readsource(sources + "/credits.txt", cred) || !parsecredits(cred, credits))
        return 1;
    bool ok = writefile(dir / "en.his", makehistoryfile(teams)) && writefile(dir / "en.tri", maketriviafile(blocks)) &&
              writefile(std::filesystem::path(game) / "fe" / "ukcred.bin", makecreditsfile(credits));
    // Each results file covers the same teams but draws from its own seed. After a failed write
    // the remaining files are not attempted.
    for (const auto& [name, f] : files)
        ok = ok && writefile(dir / name, makeresultsfile(keys, drawpairs(keys, f)));
    return ok ? 0 : 1;
}

int check(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("refused: cannot be read\n");
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* kind;
    int count;
    // A null result means the file was accepted. kind and count start unset and are read only in
    // that case.
    if (const char* why = checkknowledgefile(path.c_str(), bytes.data(), bytes.size(), &kind, &count)) {
        std::printf("refused: %s\n", why);
        return 1;
    }
    std::printf("ok %s %d\n", kind, count);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "write")
        return writeall(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "check")
        return check(argv[2]);
    return usage();
}
