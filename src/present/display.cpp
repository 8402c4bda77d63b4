/*
 * Picks the rendering driver at start-up and leaves the choice in a few globals that the queries,
 * render states and fog code read. Options and registry values can rule out a card at once;
 * otherwise the driver named in the registry is tried, then a fixed list, and the first whose
 * hardware answers is taken. initdisplay has to run before the rest, for until a driver is
 * accepted the globals say software and most calls here return early. Fog takes two forms, a table
 * for 3Dfx and a density for the other drivers.
 */
#include "present/display.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/hal.h"
#include "os/registry.h"
#include "present/clip3d.h"
#include "lib/korven/korven.h"
#include "shell/cmdline.h"
#include "shell/paths.h"

int32_t use3dcard;
int32_t drivertype;
int32_t driveropen;
const DriverAbout* driverabout;
float cardgamma = DEFAULT_CARDGAMMA;
int32_t atiragepro;

namespace {

uint8_t fogtable[FOGTABLE_SIZE];

// Tried in table order by initdisplay, which stops at the first driver that answers.
struct ProbeRow {
    const char* library;
    int32_t type;
};
// korvpx is on the list, but no such driver ships: its probe just fails.
const ProbeRow probes[] = {
    {"korvfx1", DRIVERTYPE_3DFX},
    {"korvpx", DRIVERTYPE_POWERVR},
    {"korvdx", DRIVERTYPE_D3D},
};

// A value of the game's key as the 256-byte buffer would hold it.
bool readvalue(const char* name, std::string& text)
{
    os::RegType type;
    if (!os::regget(GAME_REGISTRY_KEY, name, type, text))
        return false;
    // True means only that the value exists; it may still be empty, which initdisplay treats
    // differently from a missing one.
    if (text.size() > 255)
        text.resize(255);
    return true;
}

// The C string a value buffer holds (up to its first zero byte).
std::string cstring(const std::string& value)
{
    // A stored terminator would count in size(), so "3dfx" plus a zero byte would be five long and
    // match nothing in sametext.
    return std::string(value.c_str());
}

bool sametext(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    // The casts matter because tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int32_t grouptype(const std::string& group)
{
    if (sametext(group, "3dfx"))
        return DRIVERTYPE_3DFX;
    if (sametext(group, "nec"))
        return DRIVERTYPE_POWERVR;
    if (sametext(group, "d3d"))
        return DRIVERTYPE_D3D;
    return 0;
}

// Loads "korven\<name>.dll" as it is and asks the driver whether its hardware is there.
bool trydriver(const std::string& name)
{
    const std::string path = "!korven\\" + name + ".dll";
    if (name.size() > 200 || !KORVEN_setdriver(path.c_str()))
        return false;
    // A library that loads but finds no hardware is not closed here; initdisplay does that if no
    // driver is chosen in the end.
    return korven.KORVEN_is && korven.KORVEN_is() != 0;
}

// A 3Dfx board reads its gamma and a few switches from the environment when
// it starts; gamma values that the user set are replaced, none is created.
void setglideenvironment()
{
    if (!std::getenv("SST_VIDEO_24BPP"))
        setenv("SST_VIDEO_24BPP", "", 1);
    setenv("SST_SLIDETECT", "0", 1);
    char text[64];
    // The default 0.9 becomes "0.900000", and one text serves all the gamma variables that exist.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(cardgamma));
    for (const char* name : {"SST_RGAMMA", "SST_GGAMMA", "SST_BGAMMA", "SST_GAMMA"})
        if (std::getenv(name))
            setenv(name, text, 1);
}

int32_t setstate(int32_t key, intptr_t value)
{
    return korven.KORVEN_setstate ? korven.KORVEN_setstate(key, value) : 0;
}

void software()
{
    use3dcard = 0;
    driveropen = 0;
    drivertype = DRIVERTYPE_SOFTWARE;
}

}  // namespace

int initdisplay()
{
    cardgamma = DEFAULT_CARDGAMMA;
    getoptionfloat(OPTION_GAMMA, &cardgamma);
    software();
    driverabout = nullptr;
    atiragepro = 0;

    if (isoptionset(OPTION_NO3DX))
        return 0;
    std::string value;
    // Only a value that is present and empty turns the card off; without the value the search goes
    // on.
    if (readvalue("Hardware Acceleration", value) && (value.empty() || value[0] == 0))
        return 0;

    int32_t type = 0;
    std::string name, group;
    if (readvalue("Korven Driver", name) && readvalue("Group", group)) {
        const int32_t grouped = grouptype(cstring(group));
        // The registry name gets an "a" appended, so "korvfx1" loads korvfx1a.dll, while the
        // probes below use their names as listed. The group must be a known one, as it alone gives
        // the driver's type.
        if (grouped && trydriver(cstring(name) + "a"))
            type = grouped;
    }
    for (size_t i = 0; !type && i < sizeof probes / sizeof probes[0]; i++)
        if (trydriver(probes[i].library))
            type = probes[i].type;

    // Direct3D has to be asked for by option, even if the registry named it; without that the game
    // runs in software.
    if (type == DRIVERTYPE_D3D && !isoptionset(OPTION_D3D))
        type = 0;
    type &= 15;
    if (type == DRIVERTYPE_D3D) {
        std::string card;
        atiragepro = readvalue("3D Card", card) && cstring(card) == "ATI Rage Pro" ? 1 : 0;
        DTEX_enable();
    }
    if (type != DRIVERTYPE_3DFX && type != DRIVERTYPE_POWERVR && type != DRIVERTYPE_D3D) {
        // A library that loaded but is not used is let go again.
        KORVEN_closedll();
        return 0;
    }

    // These have to be set before setinitialstates, which does nothing while use3dcard is 0 and
    // sends gamma according to drivertype.
    drivertype = type;
    driveropen = 1;
    use3dcard = 1;
    // Comes before the hardware is brought up below, since later changes to the environment would
    // not be seen.
    if (type == DRIVERTYPE_3DFX)
        setglideenvironment();

    inithal();
    initgraphics(displaysettings.width, displaysettings.height, displaysettings.bpp);
    driverabout = korven.KORVEN_about ? korven.KORVEN_about() : nullptr;

    if (type == DRIVERTYPE_POWERVR) {
        korven.KORVEN_setvideomode(1, 3, 1);
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        // Other drivers stay in the clipper's starting mode 0, which cuts at the screen edges too.
        setvertexmode(5);
    } else {
        korven.KORVEN_pageflip();
        korven.KORVEN_sync(0);
        korven.KORVEN_setvideomode(1, 2, 1);
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        korven.KORVEN_pageflip();
        korven.KORVEN_sync(0);
    }
    setinitialstates();
    return 1;
}

void closedisplay()
{
    if (!use3dcard)
        return;
    // Each flip brings up another buffer, so three rounds reach them all. use3dcard stays set, so
    // the queries go on reporting the card.
    for (int i = 0; i < 3; i++) {
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        nullwindow();
        korven.KORVEN_flushwindow();
        korven.KORVEN_pageflip();
    }
}

void setinitialstates()
{
    if (!use3dcard)
        return;
    setstate(KSTATE_SHADE, 1);
    setstate(KSTATE_FILTER, 1);
    setstate(KSTATE_COMBINE, 2);
    setstate(KSTATE_CULL, 0);
    setstate(KSTATE_TRANSPARENCY, 2);
    setstate(KSTATE_TEXTURECLAMP, 1);
    setstate(KSTATE_FLATFANS, 1);
    if (drivertype == DRIVERTYPE_D3D && korven.KORVEN_flushwindow)
        korven.KORVEN_flushwindow();
    if (drivertype == DRIVERTYPE_3DFX) {
        uint32_t bits;
        // The state takes an integer, so the float travels as its bit pattern: 0.9f is sent as
        // 0x3F666666, where a plain cast would send 0.
        std::memcpy(&bits, &cardgamma, sizeof bits);
        setstate(KSTATE_GAMMA, static_cast<intptr_t>(bits));
    }
}

int isdriverpowervr()
{
    return driveropen && drivertype == DRIVERTYPE_POWERVR;
}

int isdriverd3d()
{
    return driveropen && drivertype == DRIVERTYPE_D3D;
}

int isatiragepro()
{
    return atiragepro == 1;
}

int hastextureformat2()
{
    if (!use3dcard)
        return 1;
    if (drivertype == DRIVERTYPE_D3D)
        return 0;
    // The table entry for format 2 exists only when the driver lists more than two; a driver
    // without a description counts as lacking it.
    return driverabout && driverabout->texturetypes && driverabout->numtexturetypes > 2 &&
                   driverabout->texturetypes[2] == 1
               ? 1
               : 0;
}

int isnotboardsubtype1()
{
    // Also 1 in software, where driverabout is null.
    return driverabout && driverabout->subtype == 1 ? 0 : 1;
}

void setfog(int32_t start, int32_t step, uint32_t colour)
{
    if (!use3dcard)
        return;
    if (drivertype == DRIVERTYPE_3DFX) {
        for (int i = 0; i < FOGTABLE_SIZE; i++) {
            // With start 10 and step 8, entries up to 10 are 0, entry 20 is 80, and from entry 35
            // on they stay at 200. The product is taken in 64 bits so that a large step cannot
            // overflow it.
            const int64_t v = static_cast<int64_t>(step) * (i - start);
            fogtable[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 200 ? 200 : v);
        }
        setstate(KSTATE_FOGCOLOUR, static_cast<intptr_t>(colour));
        // The driver is given the table's address, so the table is static rather than local.
        setstate(KSTATE_FOGTABLE, reinterpret_cast<intptr_t>(fogtable));
    } else {
        setstate(KSTATE_FOGMODE, 4);
        // start plays no part here, and the division drops remainders: step 8 gives 2 * 2^27,
        // steps 0 to 3 give 0.
        setstate(KSTATE_FOGDENSITY, static_cast<intptr_t>((step / 4) * (int64_t{1} << 27)));
        setstate(KSTATE_FOGCOLOUR, static_cast<intptr_t>(colour));
    }
}

void fogoff()
{
    if (!use3dcard)
        return;
    if (drivertype == DRIVERTYPE_3DFX)
        setstate(KSTATE_FOGTABLE, 0);
    else
        setstate(KSTATE_FOGMODE, 0);
}

const uint8_t* getfogtable()
{
    // All zero until setfog first runs on a 3Dfx board; fogoff leaves the contents as they were.
    return fogtable;
}

TextureHandle allocdriverpage(const char*, int32_t width, int32_t height, int32_t format, int32_t a, int32_t b)
{
    return DTEX_talloc(width, height, format, a, b);
}
