// What the folders below the front end ask of it: its mode, whether the
// program is switched away, its off-screen surface, drawing it, its fonts,
// the live options record and the user's database files. The front end
// stands above them all: it registers its own functions when it is linked
// into the program (fe/frontend.cpp, fe/options.cpp). Until then the calls
// answer as the front end's stand-ins do before anything has been entered:
// mode 0, not switched away, no surface, nothing drawn, the built-in face for
// every font, a fresh options record, no user files read.
#pragma once

struct OptionsRecord;
struct WindowRecord;

struct FrontEndCalls {
    int (*getfemode)();
    int (*isswitchedaway)();
    WindowRecord* (*getfesurface)();
    void (*drawfrontend)();
    void (*setfefont)(int font);
    OptionsRecord* (*getliveoptions)();
    void (*loaduserdbfiles)(int kinds);
};
// The calls in force.
const FrontEndCalls& frontendcalls();
// Registers the non-null calls of the table; the others stay as they were.
void setfrontendcalls(const FrontEndCalls& calls);
// A fresh options record: all zero but the name tags, which start switched
// off.
OptionsRecord freshoptions();
