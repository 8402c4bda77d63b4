// Screens as data: the screen list and each screen's layout text of typed
// objects, read through the type registry into screen records. Any fault in
// a layout ends the program with the front end's file message.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr int SCREENNAME_SIZE = 9;     // eight characters and the terminator
constexpr int LAYPATH_SIZE = 40;       // a path keeps 39 characters
constexpr int LAYENTRYNAME_MAX = 19;   // an archive entry's bare name
constexpr int FETYPE_CAPACITY = 48;
constexpr int FETYPE_IDS = 48;         // type ids 0..47

using ScreenCall = void (*)(ScreenRecord* screen);
using ScreenMessageCall = void (*)(ScreenRecord* screen, int32_t code, void* param);

// One screen of the loaded layouts, in the list file's order.
struct ScreenRecord {
    LayoutObject* first;     // objects in layout order
    char name[SCREENNAME_SIZE];
    uint8_t mode;            // 0 full screen, 1 pop-up over what lies beneath, 2 pop-up that covers all
    uint8_t tickenabled;
    ScreenCall enter;
    ScreenCall leave;
    ScreenCall tick;
    ScreenMessageCall message;
};

using ObjectCreate = LayoutObject* (*)();
using ObjectParse = uint8_t (*)(LayoutObject* object, const LayStatement* statement);

struct ObjectTypeEntry {
    uint8_t id;
    ObjectCreate create;
    ObjectParse parse;        // may be null
    ObjectCall postload;      // may be null
};

// The registry lives only while layouts are read. A type past its room is a
// layout fault.
void createtyperegistry(int capacity);
void freetyperegistry();
void registertype(int id, ObjectCreate create, ObjectParse parse, ObjectCall postload);
const ObjectTypeEntry* findtype(int id);
int counttypes();

// Reads the list and every screen it names: mode 2 from the in-match archive
// and directory, else the front end's; the archive's entries first, loose
// files when there is no archive. Stores the screen array through `out`
// and returns the number of screens.
int loadlayouts(ScreenRecord** out, const char* list);

// The layout text being read: an entry of the open archive by its bare name,
// else the loose file read whole.
void openlayfile(const char* path);
void closelayfile();
// One statement of the current text: a section header (its name as the key,
// *section 1) or KEY=value. 0 at the end of the text.
int readlaystatement(char* key, char* value, uint8_t* section);

// "H1F" is hexadecimal, "0010" decimal; 1 to 15 characters, no sign; the
// value must fit 32 bits (hexadecimal ones are kept as bit patterns).
int32_t parsenumber(const char* text);
// Lenient signed decimal: an optional sign and the digits up to the first
// other character; no digits give 0. Values past 32 bits are held at the
// nearest end.
int32_t parsedecimal(const char* text);
// The field at *cursor up to the delimiter or the end, into out (room bytes
// with the terminator); the cursor moves past the delimiter. An empty field
// or one that does not fit is a layout fault.
void parsedelimited(const char** cursor, char delimiter, char* out, int room);
// A false condition ends the program: "Can't access file: .\fe\layouts\".
void checklayout(bool condition);
// A layout's code of at most four characters (a longer one is a layout error).
uint32_t checkedfourcc(const char* value);
