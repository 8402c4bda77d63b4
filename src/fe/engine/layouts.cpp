/*
 * Builds the screens in memory from text: loadlayouts reads the list into an array of screen
 * records, then loadscreen fills each record with a linked list of objects made by their types'
 * create functions. All texts pass through readlaystatement, one statement at a time, from the
 * single current text that openlayfile sets and closelayfile drops. Archive, text and type
 * registry are file-wide state, so one load runs at a time. The types must be registered before
 * loadlayouts is called and stay registered until it returns. Faults go to checklayout, and the
 * code after such a check counts on it not returning.
 */
#include "fe/engine/layouts.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "fe/engine/fefatal.h"
#include "fe/engine/feres.h"
#include "fe/engine/objectcore.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "shell/loader.h"
#include "fe/engine/feentry.h"

namespace {

constexpr const char* LAYOUTDIR = ".\\fe\\layouts\\";
constexpr const char* ARCHIVES[2] = {"fe\\pack\\layouts\\layouts.big", "fe\\pack\\layouts\\iglay.big"};
constexpr const char* LAYDIRS[2] = {"fe\\layouts\\", "fe\\ingame\\"};
// Keeps count * sizeof(ScreenRecord) far inside the int32_t size that fealloc is given.
constexpr int SCREENS_MAX = INT16_MAX;

struct Registry {
    ObjectTypeEntry* entries;
    int capacity;
    int count;
} registry;

// The text being read: where, how much is left, and the loose block to free.
struct LayText {
    const uint8_t* at;
    uint32_t left;
    // Null while the text lies inside the archive image, so that closelayfile frees nothing but a
    // loose file's block.
    void* loose;
} text;

struct Archive {
    void* image;
    uint32_t size;
} archive;

int next()
{
    if (text.left == 0)
        return -1;
    text.left--;
    return *text.at++;
}

// To just past the next carriage return, or to the end of the text.
void skipline()
{
    for (int c = next(); c >= 0 && c != 13; c = next()) {
    }
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool is(const char* key, const char* name)
{
    return std::strcmp(key, name) == 0;
}

// The next statement, which must be there: a key with that name, or any
// section header when name is null.
void expectstatement(char* key, char* value, const char* name)
{
    uint8_t section = 0;
    // The end of the text gives 0 here and is a fault too, so a list or layout cut short is
    // caught.
    checklayout(readlaystatement(key, value, &section) == 1);
    if (name)
        checklayout(!section && is(key, name));
    else
        checklayout(section == 1);
}

void freearchive()
{
    if (archive.image)
        freememadr(archive.image);
    archive = Archive{};
}

void appendobject(ScreenRecord* screen, LayoutObject* object)
{
    LayoutObject** link = &screen->first;
    while (*link)
        link = &(*link)->next;
    *link = object;
    object->next = nullptr;
    object->screen = screen;
}

// One screen's objects from its layout text.
void loadscreen(ScreenRecord* screen, const char* directory, LayStatement* st)
{
    char path[LAYPATH_SIZE];
    const int n = std::snprintf(path, sizeof path, "%s%s.LAY", directory, screen->name);
    // snprintf returns the length it wanted, so a cut path shows as 40 or more. The longest here
    // is 11 + 8 + 4 = 23 characters.
    checklayout(n > 0 && n < LAYPATH_SIZE);
    openlayfile(path);
    uint8_t section = 0;
    checklayout(readlaystatement(st->key, st->value, &section) == 1 && section && is(st->key, "SCREEN"));
    expectstatement(st->key, st->value, "NUMOBJECTS");
    const int32_t count = parsedecimal(st->value);
    checklayout(count >= 0);
    // This is the header of the first object. It is demanded even when the count is 0.
    expectstatement(st->key, st->value, nullptr);
    for (int32_t i = 0; i < count; i++) {
        expectstatement(st->key, st->value, "OBJECTTYPE");
        const int32_t id = parsedecimal(st->value);
        checklayout(id >= 0 && id < FETYPE_IDS);
        const ObjectTypeEntry* type = findtype(id);
        checklayout(type != nullptr);
        LayoutObject* object = type->create();
        if (!object)
            fefatal(FEFATAL_MEMORY, nullptr);
        object->move = nullptr;
        object->state = object->options = 0;
        // Without a position or size of its own an object covers -1000 up to 0 on both axes, just
        // outside the screen.
        object->x = object->y = -1000;
        object->width = object->height = 1000;
        object->type = uint8_t(id);
        // Stops at the next section header, which is consumed by that: the next object starts
        // directly at its OBJECTTYPE. Sections past the count are left unread.
        while (readlaystatement(st->key, st->value, &section) && !section) {
            // The type sees a key first and so can take over a common one. A key that neither
            // knows is passed over, as the second result is dropped. The statement buffer is
            // reused, so a parse function must copy what it keeps.
            if (!type->parse || !type->parse(object, st))
                parsecommonkey(object, st);
        }
        appendobject(screen, object);
    }
    closelayfile();
}

}  // namespace

// ---- the type registry ------------------------------------------------------------------------

void createtyperegistry(int capacity)
{
    freetyperegistry();
    registry.entries = static_cast<ObjectTypeEntry*>(fealloc(int32_t(capacity * sizeof(ObjectTypeEntry)), 0));
    registry.capacity = capacity;
    registry.count = 0;
}

void freetyperegistry()
{
    fefree(registry.entries);
    registry = Registry{};
}

void registertype(int id, ObjectCreate create, ObjectParse parse, ObjectCall postload)
{
    checklayout(registry.entries && registry.count < registry.capacity && id >= 0 && id < FETYPE_IDS && create);
    registry.entries[registry.count++] = ObjectTypeEntry{uint8_t(id), create, parse, postload};
}

const ObjectTypeEntry* findtype(int id)
{
    for (int i = 0; i < registry.count; i++)
        if (registry.entries[i].id == id)
            return &registry.entries[i];
    return nullptr;
}

int counttypes()
{
    return registry.count;
}

// ---- reading texts ----------------------------------------------------------------------------

void openlayfile(const char* path)
{
    closelayfile();
    checklayout(path != nullptr);
    const char* bare = path;
    for (const char* c = path; *c; c++)
        if (*c == '\\' || *c == '/')
            bare = c + 1;
    checklayout(bare[0] && std::strlen(bare) <= size_t(LAYENTRYNAME_MAX));
    if (archive.image) {
        uint32_t offset = 0, size = 0;
        // An entry reported at offset 0 counts as missing, and the loose file is tried.
        if (quietly([&] { return findbigentry(archive.image, archive.size, bare, 0, &offset, &size); }) && offset) {
            // The text is read in place, so the archive must not be freed before closelayfile.
            text.at = static_cast<const uint8_t*>(archive.image) + offset;
            text.left = size;
            return;
        }
    }
    // No archive, or one without the file: the file itself.
    void* block = quietly([&] { return loadgamefile(path, FERES_CLASS); });
    checklayout(block != nullptr);
    text.loose = block;
    text.at = static_cast<const uint8_t*>(block);
    text.left = getmemsize(block);
}

void closelayfile()
{
    if (text.loose)
        freememadr(text.loose);
    text = LayText{};
}

// Collects characters until a line that holds something ends. Blanks and tabs are dropped
// everywhere, inside values too, and only the key is put in capitals: a line reading name = Big
// Cup gives NAME and BigCup. The buffers need LAYKEY_SIZE and LAYVALUE_SIZE bytes.
int readlaystatement(char* key, char* value, uint8_t* section)
{
    int keylength = 0, valuelength = 0;
    bool any = false, header = false, invalue = false;
    *section = 0;
    key[0] = value[0] = 0;
    for (int c = next(); c >= 0; c = next()) {
        if (c == 13) {
            if (any)
                break;
            continue;
        }
        if (c == 10 || c == ' ' || c == '\t' || c == 0)
            continue;
        if (c == ';') {
            // The comment takes the carriage return with it, so a statement before it has to end
            // here; going on would join the following line to it.
            skipline();
            if (any)
                break;
            continue;
        }
        if (!any && c == '[') {
            any = header = true;
            *section = 1;
            continue;
        }
        if (header && c == ']') {
            skipline();
            break;
        }
        any = true;
        // The first = splits; later ones belong to the value, so A=B=C gives key A and value B=C.
        if (!header && !invalue && c == '=') {
            invalue = true;
            continue;
        }
        if (invalue) {
            checklayout(valuelength < LAYVALUE_SIZE - 1);
            value[valuelength++] = char(c);
        } else {
            checklayout(keylength < LAYKEY_SIZE - 1);
            key[keylength++] = upper(char(c));
        }
        // A plus goes on with the next line; it stays in the statement.
        if (c == '+')
            skipline();
    }
    key[keylength] = 0;
    value[valuelength] = 0;
    if (!any)
        return 0;
    checklayout(keylength > 0);
    checklayout(header || valuelength > 0);
    return 1;
}

// ---- values -----------------------------------------------------------------------------------

int32_t parsenumber(const char* text)
{
    checklayout(text != nullptr);
    const size_t length = std::strlen(text);
    // Fifteen characters hold at most 14 hexadecimal digits (56 bits) or a decimal below 10^15, so
    // the 64-bit value cannot overflow before its range is checked.
    checklayout(length >= 1 && length <= 15);
    uint64_t value = 0;
    if (text[0] == 'H' || text[0] == 'h') {
        checklayout(length > 1);
        for (const char* c = text + 1; *c; c++) {
            int digit = -1;
            if (*c >= '0' && *c <= '9')
                digit = *c - '0';
            else if (*c >= 'A' && *c <= 'F')
                digit = *c - 'A' + 10;
            else if (*c >= 'a' && *c <= 'f')
                digit = *c - 'a' + 10;
            checklayout(digit >= 0);
            value = value << 4 | uint64_t(digit);
        }
    } else {
        for (const char* c = text; *c; c++) {
            checklayout(*c >= '0' && *c <= '9');
            value = value * 10 + uint64_t(*c - '0');
        }
    }
    checklayout(value <= UINT32_MAX);
    // HFFFFFFFF comes back as -1, and so does 4294967295.
    return int32_t(uint32_t(value));
}

int32_t parsedecimal(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    int64_t value = 0;
    // Digits past the limit are still walked over but no longer added, which keeps the 64-bit
    // value from overflowing: 99999999999 stops at 9999999999 and is then held at INT32_MAX.
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*text - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// Called again and again to take a list apart: with a comma, 12,34 gives 12 and leaves the cursor
// on 34; the next call gives 34 and leaves it on the terminator. One more call finds an empty
// field and is a fault.
void parsedelimited(const char** cursor, char delimiter, char* out, int room)
{
    const char* p = *cursor;
    int n = 0;
    while (p[n] && p[n] != delimiter)
        n++;
    checklayout(n > 0 && n < room);
    std::memcpy(out, p, size_t(n));
    out[n] = 0;
    *cursor = p[n] ? p + n + 1 : p + n;
}

void checklayout(bool condition)
{
    if (!condition)
        fefatal(FEFATAL_FILE, LAYOUTDIR);
}

// ---- loading ----------------------------------------------------------------------------------

int loadlayouts(ScreenRecord** out, const char* list)
{
    const int m = getfemode() == 2 ? 1 : 0;
    // The archive lives inside one call: a record left by a call that never
    // came back (a refused layout) went with the stay's memory.
    archive = Archive{};
    archive.image = quietly([&] { return loadpackedgamefile(ARCHIVES[m], FERES_CLASS); });
    if (archive.image) {
        archive.size = getmemsize(archive.image);
        // An archive that fails this check is dropped, and the loose files serve instead.
        if (!bigimagefits(archive.image, archive.size))
            freearchive();
    }

    static LayStatement st;
    openlayfile(list);
    uint8_t section = 0;
    checklayout(readlaystatement(st.key, st.value, &section) == 1 && section && is(st.key, "SCREENS"));
    expectstatement(st.key, st.value, "NUMSCREENS");
    const int32_t count = parsedecimal(st.value);
    checklayout(count >= 0 && count <= SCREENS_MAX);
    auto* screens = static_cast<ScreenRecord*>(fealloc(int32_t(count * sizeof(ScreenRecord)), 0));
    // appendobject needs first to be null before a screen's first object is linked.
    std::memset(screens, 0, size_t(count) * sizeof(ScreenRecord));
    *out = screens;
    for (int32_t i = 0; i < count; i++) {
        expectstatement(st.key, st.value, nullptr);
        expectstatement(st.key, st.value, "NAME");
        checklayout(std::strlen(st.value) < size_t(SCREENNAME_SIZE));
        std::strcpy(screens[i].name, st.value);
        expectstatement(st.key, st.value, "ISPOPUP");
        const int32_t mode = parsedecimal(st.value);
        checklayout(mode >= 0 && mode <= 2);
        screens[i].mode = uint8_t(mode);
        screens[i].tickenabled = 1;
    }
    closelayfile();

    // Only one text can be open, so the list has to be read to its end before the first screen
    // opens its own.
    for (int32_t i = 0; i < count; i++)
        loadscreen(&screens[i], LAYDIRS[m], &st);
    // A pass of its own, so that the objects of all screens exist when the first postload runs.
    for (int32_t i = 0; i < count; i++)
        for (LayoutObject* o = screens[i].first; o; o = o->next) {
            const ObjectTypeEntry* type = findtype(o->type);
            if (type && type->postload)
                type->postload(o);
        }
    freearchive();
    return int(count);
}
