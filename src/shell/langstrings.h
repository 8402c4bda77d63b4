// Language strings.
//
// Every text the player reads in the front end comes from one file per
// language: zero-terminated strings one after another, string i being the one
// after i terminators. The file is read whole and indexed once into a table
// of pointers; a string is then found by its number. Screens name their texts
// by text id, which the program's own table turns into a string number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int LANGSTRING_COUNT = 2031;   // strings the table is made for
constexpr int LANGTEXTID_COUNT = 5101;   // text ids 0..5100
constexpr int LANGSTRING_FIRSTID = 3;    // the lowest string number a text id names

void initlanguagestrings();
// Loads "common\<file>" of a language 0..7 unless it is the loaded one.
// A missing file leaves no language loaded and every string empty.
void loadlanguagestrings(int language);
void freelanguagestrings();
// The file name of a language ("fceng.bin"), null for other numbers.
const char* getlangfilename(int language);
// The loaded language, -1 when none.
int getloadedlanguage();

// -1 when a table exists already or cannot be reserved, else 0.
int alloclangstrings(int count, uint32_t flags);
// Points entry i at string i of the block; entries the block has no whole
// string for point at an empty text. 0, or -1 without a table.
int indexlangstrings(void* block);
// -1 when no text block is recorded; otherwise forgets the block, frees the
// table and returns 0. The block itself is the caller's.
int freelangstrings();
// The string of that number; an empty text for a number without one, so a
// screen drawn without its language file shows blanks rather than failing.
const char* getlangstring(int number);
// The string number of a text id 0..5100, or -1.
int langstringforid(int textid);
// The version tag of this module.
const char* langgetversion();

// ---- the file format: writer and source ---------------------------------

// The file image of a list of strings (none may hold a zero byte).
std::string makelangfile(const std::vector<std::string>& strings);

// The readable source of a language file, one entry a line:
//   # comment
//   id 4661 Press any key to start     (the string of a text id)
//   str 896 Setting %d                  (a string fetched by its number)
// The text runs from after the number's single space to the end of the line;
// \n, \t and \\ stand for a line feed, a tab and a backslash. Every string not
// given is empty. Two lines that give one string number different texts, an
// id without a string number, a number out of range and a malformed line are
// errors: false, with the line number (from 1) and a message.
bool parselangsource(const std::string& text, std::vector<std::string>& strings, int* badline,
                     std::string* error);
