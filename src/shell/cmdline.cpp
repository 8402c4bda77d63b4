/*
 * Keeps a caller-owned table of switches, fills it from arguments one at a time and answers
 * queries from it. initcmdline must run first, since it upper-cases the names that parsing
 * compares against and sets the count that bounds the lookups. A refused argument goes to
 * showcmdusage, which builds its text from the title and the same table and hands it to
 * exitwithmessage.
 */
#include "shell/cmdline.h"

#include <cstdio>
#include <cstring>

#include "shell/exitmessage.h"

namespace {

CommandOption* options;
int optioncount;
int active;
char title[CMDTITLE_SIZE];

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int namelength(const CommandOption& option)
{
    return static_cast<int>(strnlen(option.name, CMDOPTION_NAMESIZE));
}

// The whole name must equal the start of the text, the text compared upper-cased.
bool nameprefixes(const CommandOption& option, const char* text)
{
    const int n = namelength(option);
    for (int i = 0; i < n; i++)
        if (text[i] == 0 || upper(text[i]) != option.name[i])
            return false;
    return true;
}

// Appends to the usage text, never past its end.
void append(char* buffer, int* length, const char* text)
{
    // One byte stays reserved for the terminator: at length 2040 the room is 7, so a longer text
    // is cut to 7 characters and later appends add nothing.
    int room = CMDUSAGE_SIZE - 1 - *length;
    int n = static_cast<int>(std::strlen(text));
    if (n > room)
        n = room;
    std::memcpy(buffer + *length, text, static_cast<size_t>(n));
    *length += n;
    buffer[*length] = 0;
}

}

void initcmdline(CommandOption* table, int count, const char* text)
{
    options = table;
    optioncount = table ? count : 0;
    for (int i = 0; i < optioncount; i++) {
        options[i].present = 0;
        for (char& c : options[i].name)
            c = upper(c);
    }
    title[0] = 0;
    if (text) {
        std::strncpy(title, text, CMDTITLE_SIZE - 1);
        title[CMDTITLE_SIZE - 1] = 0;
    }
    active = 1;
}

void parsecmdarg(const char* argument)
{
    // showcmdusage returns only when another thread's box is already up;
    // the argument is then left alone.
    if (!argument || (argument[0] != '-' && argument[0] != '/')) {
        showcmdusage("Command line paramaters must be prefixed by '-' \n");
        return;
    }
    const char* text = argument + 1;
    // The first match in table order wins, so a name that begins a later entry's name hides that
    // entry.
    for (int i = 0; i < optioncount; i++) {
        CommandOption& option = options[i];
        if (!nameprefixes(option, text))
            continue;
        const char* value = text + namelength(option);
        const size_t length = std::strlen(value);
        // The terminator must fit too: 99 characters are accepted, 100 refused. For a name GAMMA,
        // "-GAMMA1.5" leaves the value "1.5", copied as 4 bytes.
        if (length >= CMDOPTION_VALUESIZE) {
            showcmdusage("ERROR: Command line paramaters too long \n");
            return;
        }
        option.present = 1;
        std::memcpy(option.value, value, length + 1);
        return;
    }
    if (text[0] == '?')
        showcmdusage(nullptr);
    else
        showcmdusage("ERROR: Invalid command line paramater\n");
}

int isoptionset(int index)
{
    if (index < 0 || index >= optioncount)
        return 0;
    return options[index].present;
}

void getoptionfloat(int index, float* number)
{
    if (!isoptionset(index))
        return;
    float read;
    // Reads the leading number only, so "1.5x" gives 1.5; an empty value converts nothing and the
    // caller's default stands.
    if (std::sscanf(options[index].value, "%f", &read) == 1)
        *number = read;
}

void buildcmdusage(char* buffer, const char* message)
{
    int length = 0;
    buffer[0] = 0;
    append(buffer, &length, title);
    append(buffer, &length, "\n\n");
    if (message) {
        append(buffer, &length, message);
        append(buffer, &length, "\n");
    }
    append(buffer, &length, "Command Line Parameters : \n");
    for (int i = 0; i < optioncount; i++) {
        const CommandOption& option = options[i];
        if (!option.help)
            continue;
        // A name may fill all 8 characters without a terminator, so it is copied into a buffer one
        // byte longer and ended there.
        char name[CMDOPTION_NAMESIZE + 1];
        std::memcpy(name, option.name, CMDOPTION_NAMESIZE);
        name[namelength(option)] = 0;
        append(buffer, &length, " \t-");
        append(buffer, &length, name);
        append(buffer, &length, "\t: ");
        append(buffer, &length, option.help);
        append(buffer, &length, "            \n");
    }
}

void showcmdusage(const char* message)
{
    char text[CMDUSAGE_SIZE];
    buildcmdusage(text, message);
    // A script must be able to tell a refused command line from a run that
    // was only asked for the usage text.
    exitwithmessage(text, message ? 1 : 0);
}

void resetcmdline()
{
    options = nullptr;
    // With a count of 0 isoptionset answers 0 for every index, so the dropped table is not read
    // again.
    optioncount = 0;
    active = 0;
}
