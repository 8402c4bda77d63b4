// The front end's football knowledge: per-language team history texts
// (".his"), head-to-head records between teams (".res") and per-language
// trivia questions (".tri"), all in "fe\teamhist.eng". The history pages
// look texts and records up; the launch screens prepare the match's
// head-to-head record and its three trivia items, which the match reads.
//
// The files come from the install directory or the CD as they are: each is
// checked whole before anything in it is used, and a damaged file counts as
// missing. Beside each reader stands its writer (the data tool and the tests
// build the files with them).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/fecalls.h"

constexpr int HISTPATH_SIZE = 256;
constexpr int HISTKEYS_BLOCK = 16;   // keys are scanned this many at a time
enum : int { RESULTS_TOURNAMENT = 0, RESULTS_INTERNATIONALS = 1 };
enum : int { HISTCOLUMN_LONG = 0, HISTCOLUMN_GENERAL = 1, HISTCOLUMN_ITEMS = 2 };

// The game path of a language's file ("fe\teamhist.eng\en.his"); a language
// outside 0..7 takes English.
void historyfilename(char* out, int size, int language, const char* extension);

// ---- team history (".his") ----------------------------------------------------------------------

// The byte range of the text (team key, column) in the options language's
// ".his" file, whose path is written into `path` (HISTPATH_SIZE bytes): 1
// and the offset from the file start and the length, or 0 with both 0 when
// the file is missing or damaged, the key is not in it or the column is not.
int findteamhistentry(char* path, int column, int teamkey, int32_t* offset, int32_t* length);
// Null when the image reads whole, else what is wrong with it.
const char* checkhistoryfile(const uint8_t* data, size_t size);
// A file of these teams, each with its texts (all of one column count).
struct HistoryTeam {
    uint16_t key;
    std::vector<std::string> columns;
};
std::vector<uint8_t> makehistoryfile(const std::vector<HistoryTeam>& teams);

// ---- head-to-head (".res") ----------------------------------------------------------------------

// A pair's record from the first team's side.
struct PairRecord {
    uint8_t won, drawn, lost;
};
// The file of `which` (RESULTS_TOURNAMENT "zvelm.res", RESULTS_INTERNATIONALS
// "zinter.res"), loaded: the block (free it with freeresultsfile), its team
// count and keys (little-endian words). A missing, short or damaged file
// gives null, a count of 0 and no keys.
void* loadresultsfile(int which, int* count, const uint8_t** keys);
void freeresultsfile(void* block);
// The record of indexes i and j from i's side: 1, or 0 and all zero when
// i = j or either is not below the block's count.
int getheadtohead(const void* block, int i, int j, PairRecord* out);
// The same by team ids; 0 when either is not in the block.
int findheadtohead(const void* block, int team1, int team2, PairRecord* out);
// The index of a key in the block, -1 when absent.
int findresultsteam(const void* block, int team);
const char* checkresultsfile(const uint8_t* data, size_t size);
// A file of these keys: record (a, b), a < b, wins of a, draws, wins of b.
std::vector<uint8_t> makeresultsfile(const std::vector<uint16_t>& keys,
                                     const std::vector<PairRecord>& pairs);
// Where pair (a, b), a < b, of n teams stands among the records.
inline int pairindex(int n, int a, int b)
{
    return a * (2 * n - a - 3) / 2 + b - 1;
}

// The launch screens' record of the match's two teams (read by the match's
// team sheet through the front-end calls): from the tournament's file for
// the tournament's game types (source 1), else from the internationals file
// (source 0); all zero with source 255 for one team or a classic match.
void loadheadtohead(int team1, int team2);
const HeadToHeadRecord& getmatchheadtohead();

// ---- trivia (".tri") ----------------------------------------------------------------------------

constexpr int TRIVIA_ITEMS = 3;
constexpr int TRIVIA_QUESTION = 256, TRIVIA_CHOICE = 128;
struct TriviaItem {
    char question[TRIVIA_QUESTION];
    char choices[3][TRIVIA_CHOICE];
    char answer[TRIVIA_CHOICE];
};
static_assert(sizeof(TriviaItem) == 768);

// The three items for a match of the two teams: a general question and one
// of each team (a team without questions of its own gets a general one), in
// an order drawn from the library's generator. A missing or damaged file
// leaves the items as they were.
void loadtrivia(int team1, int team2);
// Item 0..2 as the match shows it (the in-match statistics read them); null
// outside.
const TriviaItem* gettriviaitem(int index);
// The team whose questions a classic side (game type 9) takes; the id itself
// when it is not a classic side.
int classictriviateam(int team);
const char* checktriviafile(const uint8_t* data, size_t size);
struct TriviaQuestion {
    std::string question, choices[3], answer;
};
struct TriviaBlock {
    uint16_t key;   // 0 the general questions
    std::vector<TriviaQuestion> questions;
};
std::vector<uint8_t> maketriviafile(const std::vector<TriviaBlock>& blocks);

// The kind and the count of what a history, results, trivia or credits image
// holds ("his", "res", "tri", "credits"), by the file name's extension
// (".bin" the credits): null when it reads whole, else the reason.
const char* checkknowledgefile(const char* name, const uint8_t* data, size_t size, const char** kind, int* count);
