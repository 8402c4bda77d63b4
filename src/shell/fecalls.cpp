#include "shell/fecalls.h"

#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"

OptionsRecord freshoptions()
{
    OptionsRecord r{};
    r.bytes[OPTIONS_NAMETAGS] = 1;
    return r;
}

namespace {

OptionsRecord fresh = freshoptions();

// constinit fills the table before any initializer that runs code, so a module registering from
// its own static initializer is not overwritten later. The entries match FrontEndCalls by position
// alone, and many neighbours share a signature: a swapped pair would still compile.
constinit FrontEndCalls calls = {
    [] { return 0; },
    [] { return 0; },
    []() -> WindowRecord* { return nullptr; },
    [] {},
    [](int) { setfont(getdefaultfont()); },
    [] { return &fresh; },
    [](int) {},
    [](int) {},
    [](int) -> uint32_t { return 0xFFFFFFFF; },
    [](int) -> const void* { return nullptr; },
    [] {},
    [] {},
    [] {},
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
    [](int32_t, int32_t) {},
    [] {},
    [] {},
    [](int32_t, int32_t, int32_t, int32_t) {},
    [] {},
    [] {},
    [] {},
    [](int32_t) {},
    [] { return 0; },
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return ""; },
    [] { return ""; },
    []() -> uint32_t { return 12345; },
    []() -> const HeadToHeadRecord* {
        // Static, because the caller keeps a pointer to it after the call returns.
        static constexpr HeadToHeadRecord none = {0, 0, 0, HEADTOHEAD_NONE};
        return &none;
    },
    [](void*, const char*, int) {},
};

}

const FrontEndCalls& frontendcalls()
{
    // A reference, not a copy: a caller holding it sees entries registered afterwards.
    return calls;
}

// A null entry means "leave as is", so a call can be replaced but not withdrawn. A new member of
// FrontEndCalls needs its own test here, or its registration is silently dropped.
void setfrontendcalls(const FrontEndCalls& part)
{
    if (part.openingamemenus)
        calls.openingamemenus = part.openingamemenus;
    if (part.closeingamemenus)
        calls.closeingamemenus = part.closeingamemenus;
    if (part.igshowstop)
        calls.igshowstop = part.igshowstop;
    if (part.igdrawmenu)
        calls.igdrawmenu = part.igdrawmenu;
    if (part.getfemode)
        calls.getfemode = part.getfemode;
    if (part.isswitchedaway)
        calls.isswitchedaway = part.isswitchedaway;
    if (part.getfesurface)
        calls.getfesurface = part.getfesurface;
    if (part.drawfrontend)
        calls.drawfrontend = part.drawfrontend;
    if (part.setfefont)
        calls.setfefont = part.setfefont;
    if (part.getliveoptions)
        calls.getliveoptions = part.getliveoptions;
    if (part.loaduserdbfiles)
        calls.loaduserdbfiles = part.loaduserdbfiles;
    if (part.setfecolour)
        calls.setfecolour = part.setfecolour;
    if (part.getfecolour)
        calls.getfecolour = part.getfecolour;
    if (part.getfefontdata)
        calls.getfefontdata = part.getfefontdata;
    if (part.makefontpalettes)
        calls.makefontpalettes = part.makefontpalettes;
    if (part.freefontpalettes)
        calls.freefontpalettes = part.freefontpalettes;
    if (part.remappointer)
        calls.remappointer = part.remappointer;
    if (part.drawheadedbox)
        calls.drawheadedbox = part.drawheadedbox;
    if (part.drawboxedges)
        calls.drawboxedges = part.drawboxedges;
    if (part.loadteamflags)
        calls.loadteamflags = part.loadteamflags;
    if (part.freeteamflags)
        calls.freeteamflags = part.freeteamflags;
    if (part.remapteamflags)
        calls.remapteamflags = part.remapteamflags;
    if (part.drawteamflag)
        calls.drawteamflag = part.drawteamflag;
    if (part.initpractice)
        calls.initpractice = part.initpractice;
    if (part.donepractice)
        calls.donepractice = part.donepractice;
    if (part.applysidecursors)
        calls.applysidecursors = part.applysidecursors;
    if (part.dropsidecursor)
        calls.dropsidecursor = part.dropsidecursor;
    if (part.getlocalside)
        calls.getlocalside = part.getlocalside;
    if (part.togglematchsound)
        calls.togglematchsound = part.togglematchsound;
    if (part.restorematchsound)
        calls.restorematchsound = part.restorematchsound;
    if (part.getcompetitiontitle)
        calls.getcompetitiontitle = part.getcompetitiontitle;
    if (part.getcompetitionsubtitle)
        calls.getcompetitionsubtitle = part.getcompetitionsubtitle;
    if (part.getmatchseed)
        calls.getmatchseed = part.getmatchseed;
    if (part.getmatchheadtohead)
        calls.getmatchheadtohead = part.getmatchheadtohead;
    if (part.showcontrol)
        calls.showcontrol = part.showcontrol;
}
