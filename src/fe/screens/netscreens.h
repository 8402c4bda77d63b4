// The screens of linked games: the network lobby "feflow02", the session
// room "feflow03", the cable and modem screen "feflow04", the modem settings
// "feflow05" and the phone list "feflow14"; the player's network name kept
// in "user\network.dat" and the phone list kept in "user\dial.dat".
#pragma once
#include <cstddef>
#include <cstdint>

struct ScreenHandlers;
struct NetServiceInstance;

// Ends with a null name.
const ScreenHandlers* netscreenhandlers();

// The player's network name (at most 51 characters) into a buffer of 52
// bytes: as entered on the lobby screen and saved, else the default text.
char* getnetplayername(char* buffer);

// ---- the files -------------------------------------------------------------------

constexpr const char* NETWORKNAME_FILE = "user\\network.dat";
constexpr int NETWORKNAME_BYTES = 70;
constexpr int NETNAME_LONGEST = 51;   // characters of a player name
constexpr int NETGAMEID_LONGEST = 31;
constexpr int NETNAME_ENTRY = 15;     // characters the name fields take

// A "user\network.dat" image: the name it holds, terminated within 52
// bytes, into `name`. 1 when the image is taken (exactly 70 bytes), else 0
// and `name` untouched.
int readnetworkname(const uint8_t* data, size_t size, char name[NETNAME_LONGEST + 1]);
// The 70-byte image of a name.
void writenetworkname(const char* name, uint8_t image[NETWORKNAME_BYTES]);
// The game id a host announces: its name cut to 31 characters.
void makenetgameid(const char* name, char id[NETGAMEID_LONGEST + 1]);

constexpr const char* DIAL_FILE = "user\\dial.dat";
constexpr int DIAL_ENTRIES = 20;
constexpr int DIAL_NAMEBYTES = 32, DIAL_NUMBERBYTES = 16;
constexpr int DIAL_RECORDBYTES = DIAL_NAMEBYTES + DIAL_NUMBERBYTES;
constexpr int DIAL_FILEBYTES = DIAL_ENTRIES * DIAL_RECORDBYTES;   // 960
constexpr int DIAL_NAMELONGEST = 20;     // characters a line shows and takes
constexpr int DIAL_NUMBERLONGEST = 15;   // so the 16-byte field keeps its terminator

struct DialEntry {
    char name[DIAL_NAMELONGEST + 1];
    char number[DIAL_NUMBERLONGEST + 1];
};
// A "user\dial.dat" image into 20 entries: names cut to 20 characters and
// numbers to 15, each terminated. An image that is not 960 bytes gives 20
// empty entries; 1 when the image was taken.
int readdialentries(const uint8_t* data, size_t size, DialEntry entries[DIAL_ENTRIES]);
void writedialentries(const DialEntry entries[DIAL_ENTRIES], uint8_t image[DIAL_FILEBYTES]);
// A number the modem can dial: not empty, only digits, space, "-", "#",
// "*" and ",".
int isdialnumber(const char* number);

// ---- the links as the screens see them -------------------------------------------

// Every link and lobby call these screens make, so that a test can stand a
// scripted lobby and link in their place. Null entries keep the real calls.
struct NetScreenCalls {
    void* (*getnetsession)();
    int (*isnetserver)();
    int (*getlocalmachine)();
    int (*hostnetgame)();
    int (*countnetservices)();
    int (*selectnetservice)(int i);
    void (*setnetplayername)(const char* name);
    void (*setnetgameid)(const char* text);
    void* (*opennetlink)();
    void (*disconnectnet)();
    int (*listnetgames)(char (*names)[32], uint32_t* values);
    int (*createnetgame)();
    void* (*joinnetgame)(int i);
    char* (*makeuniquenetname)(int game, char* name);
    int (*updatenetplayerlist)(uint8_t (*records)[70], int* count);
    void (*setlobbyenabled)(int flag);
    int (*startnetgame)();
    void* (*sendnetvalue)(uint32_t value);
    int (*receivenetvalue)(uint32_t* out);
    void (*setnetplayerschanged)(int flag);
    void* (*hostnetlink)();
    void* (*joinnetlink)();
    void (*syncnetfrontend)();
};
const NetScreenCalls& netscreencalls();
// Registers the non-null calls; null puts every real one back.
void setnetscreencalls(const NetScreenCalls* calls);

// The screens' state for the tests: the lobby's games and selection, the
// room's players and request time, the phone list's selection and changed
// flag, the modem settings' changed flag.
struct NetScreensView {
    int gamecount;
    int selectedgame;
    char selectedname[32];
    int playercount;
    int selectedplayer;
    uint32_t nextrequest;
    int dialselected;
    int dialchanged;
    int modemchanged;
};
NetScreensView getnetscreensview();
