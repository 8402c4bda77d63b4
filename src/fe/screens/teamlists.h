// The team lists the friendly, launch, controller and tournament screens
// index: the list, the chosen left and right indexes and the side last
// touched; the tables that give a team its flag and classic-team pictures;
// loading those pictures; a team name fitted to a width; a team's five
// rating bars.
#pragma once
#include <cstddef>
#include <cstdint>

struct LayoutObject;
struct ScreenRecord;
struct TeamInfo;

constexpr int TEAMLIST_MAX = 200;
constexpr int FRIENDLY_TEAMS = 40;
constexpr int TEAMLIST_BYTES = 2 * TEAMLIST_MAX;   // as the server sends it
constexpr int TEAMNAME_FITWIDTH = 150;
constexpr int RATINGS = 5;
// The big flag pictures are read into a block of this size.
constexpr int32_t FLAGBLOCK_BYTES = 55000;
constexpr int FLAG_DEFAULT = 8;

void loadfriendlyteams();
void loadtourteamlist();
// Every team of the friendly list, in its order (the demo match's launch).
void loadwholeteamlist();
int getteamcount();
// The id at that index, 0 outside the list.
int getteamid(int index);
// The index of the id, 0 when absent.
int findteamindex(int id);
int getleftindex();
int getrightindex();
void setleftindex(int index);
void setrightindex(int index);
// 1 left, 2 right: the side last touched.
int getactiveside();
void setactiveside(int side);
// In a link session the server's left and right indexes, as two 4-byte
// messages, become every machine's.
void sharesideindexes();
// The edition's default team of a side (0 left, 1 right).
int defaultteamid(int edition, int side);

int getflagpicture(int id);
int getclassicpicture(int id);
// The picture read into the object's shape; a file that is missing, or
// larger than the block, is refused and the object keeps its picture.
// 1 when taken.
int loadflagpicture(LayoutObject* object, int picture);
int loadclassicpicture(LayoutObject* object, int id);
// The same, read on the asynchronous reader: the arrival is only recorded;
// the next screen tick installs it (installarrivedflags).
void loadflagasync(LayoutObject* object, int picture);
void installarrivedflags();
// The game path of flag picture n and of classic picture n.
void flagpicturepath(int picture, char* path, int size);

// The team's name in upper case: the full name when it is at most `width`
// pixels wide in the object's font, else the medium name when that fits,
// else the short name; a negative width takes the full name.
void fitteamname(LayoutObject* object, const TeamInfo* team, int width);
// The text shown by a label, fading text or text button.
void setobjecttext(LayoutObject* object, const char* text);
// 1..10 for each of the team's five rating bytes.
void getteamratings(int id, int ratings[RATINGS]);
int ratingbars(int byte);
// The five bars of a side (1 left, 2 right) for the team.
void setupteampanel(ScreenRecord* screen, int side, int id);
void openteamspeech();
void closeteamspeech();
// The font a label, fading text or text button draws in (1 for others), and
// a text's width in a font.
int objectfont(const LayoutObject* object);
int textwidthinfont(const char* text, int font);
// A box shows one picture file of a shape directory ("..\feflow20\"); 0 for
// an object that is not a box.
int showpictureinbox(LayoutObject* object, const char* directory, const char* name);
// A team name field (not always terminated) in upper case; out holds width + 1.
void upperteamname(char* out, const char* field, size_t width);
