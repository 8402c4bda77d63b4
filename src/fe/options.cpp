// Stand-in of the options (see shell/placeholders.h): the live record and its
// spare copy exist, but no options file is read or written yet.
#include "db/database.h"
#include "shell/fecalls.h"
#include "shell/langstrings.h"
#include "shell/paths.h"
#include "shell/placeholders.h"

namespace {
OptionsRecord live = freshoptions();
OptionsRecord spare = freshoptions();
}

OptionsRecord* getliveoptions()
{
    return &live;
}

namespace {
// The audio and the presentation read the live record (shell/fecalls.h):
// linking the options wires it.
FrontEndCalls wiring()
{
    FrontEndCalls c{};
    c.getliveoptions = getliveoptions;
    return c;
}
[[maybe_unused]] const int wired = (setfrontendcalls(wiring()), 0);
}

// No options file yet: the record starts as a fresh one would, in the
// language the registry chose.
void loadoptions()
{
    live.bytes[OPTIONS_LANGUAGE] = static_cast<uint8_t>(getlanguage());
}

// The defaults are not known yet beyond the language and the name tags: a
// fresh record.
void setdefaultoptions(int)
{
    live = freshoptions();
    live.bytes[OPTIONS_LANGUAGE] = static_cast<uint8_t>(getlanguage());
}
// Of all the options, only the language has modules to apply it to yet: the
// language strings of the language the registry chose, and the database
// (opened for the front end's stay in the options' language).
void applyoptions()
{
    loadlanguagestrings(getlanguage());
    dbopenfiles(live.bytes[OPTIONS_LANGUAGE]);
}
void saveoptionsonexit() {}

int getmatchdayvalue()
{
    return 11;
}

void snapshotoptions()
{
    spare = live;
}

void restoreoptions()
{
    live = spare;
}
