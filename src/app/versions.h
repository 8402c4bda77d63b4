// The module version listing ("-MVER").
//
// Every module carries a version tag: "$VAROVER$", its name, the letter V and
// three numbers separated by '-'. The listing shows them all in one message
// and ends the program before any module starts.
#pragma once

constexpr int VERSIONTAG_COUNT = 20;
// Room for the whole listing; it fits the fatal report's text with room over.
constexpr int VERSIONTEXT_SIZE = 768;

struct VersionLine {
    const char* label;
    const char* tag;
};
// The listed tags in the order shown.
const VersionLine* versionlines();

// 1 and the three numbers after the last capital 'V', or 0 when there is none.
int parseversiontag(const char* tag, int* a, int* b, int* c);
// Appends "  <label> \tV<a>-<b>-<c> \n" to the text, which holds `size` bytes;
// a line that does not fit whole is left out.
void printversionline(const char* tag, const char* label, char* text, int size);
// The heading and one line per tag.
void makeversionlisting(char* text, int size);
// Shows the listing through the fatal report, which ends the program.
[[noreturn]] void showversions();
