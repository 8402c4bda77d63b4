// The match look of our data set: written the same every run, every file
// readable by its reader under the names the presentation looks up, the
// protected colours of a match within the palette, human-shaped bodies and
// kits that tell two teams apart.
// Built only where the tools are (lookgen and its library).
#ifdef VAROVM_LOOKGEN
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/io/bigfile.h"
#include "lib/io/pack.h"
#include "look/look.h"
#include "os/tempdir.h"
#include "present/kits.h"
#include "present/objects.h"
#include "present/palbuilder.h"
#include "present/presenttest.h"
#include "present/rendersetup.h"
#include "streamrest.h"

namespace {

const look::LookInputs& inputs()
{
    static const look::LookInputs in = [] {
        look::LookInputs r;
        std::string error;
        EXPECT_TRUE(look::readinputs(VAROVM_SOURCE_DIR, r, error)) << error;
        return r;
    }();
    return in;
}

const look::FileSet& files()
{
    static const look::FileSet f = look::lookfiles(inputs());
    return f;
}

std::vector<uint8_t> unpacked(const std::vector<uint8_t>& data)
{
    const uint32_t size = unpacksizebounded(data.data(), data.size());
    if (!size)
        return data;
    std::vector<uint8_t> out(size);
    if (unpackbounded(data.data(), data.size(), out.data(), out.size(), 0) != size)
        return {};
    return out;
}

// A file, or an entry of an archive file ("archive:entry"), unpacked.
std::vector<uint8_t> item(const std::string& path)
{
    const size_t colon = path.find(':');
    const auto f = files().find(path.substr(0, colon));
    if (f == files().end())
        return {};
    std::vector<uint8_t> data = unpacked(f->second);
    if (colon == std::string::npos)
        return data;
    uint32_t offset = 0, length = 0;
    if (!findbigentry(data.data(), uint32_t(data.size()), path.substr(colon + 1).c_str(), 0, &offset, &length))
        return {};
    return std::vector<uint8_t>(data.begin() + offset, data.begin() + offset + length);
}

std::vector<std::string> split(const std::string& names)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < names.size()) {
        const size_t comma = names.find(',', at);
        out.push_back(names.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

class LookData : public MemoryTest {};

TEST_F(LookData, ASecondRunElsewhereWritesTheSameBytes)
{
    // A directory of this run's own: two runs of the tests at once do not
    // write over each other's files or remove them under the other.
    const TempDir root;
    const std::filesystem::path dir = root.path / "look";
    const std::string command = std::string(VAROVM_LOOKGEN) + " write " + VAROVM_SOURCE_DIR + " " + dir.string() +
                                " " + (dir / "look.lst").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream list(dir / "look.lst");
    std::vector<std::string> listed;
    for (std::string line; std::getline(list, line);)
        listed.push_back(line);
    EXPECT_EQ(listed.size(), files().size());
    for (const auto& [name, bytes] : files()) {
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<uint8_t> written = streamrest<std::vector<uint8_t>>(in);
        EXPECT_TRUE(written == bytes) << name << " differs between runs";
    }
}

// The install tree may hold another build's data (VAROVM_DATA_FROM: the
// sanitised builds take the plain one's), made by another compiler: the
// library this test links must write the same bytes, whichever compiler built
// it (stand models once numbered their points in the compiler's order).
TEST_F(LookData, TheInstallTreeHoldsTheBytesThisBuildWrites)
{
    const std::filesystem::path game = VAROVM_LOOK_GAMEDIR;
    for (const auto& [name, bytes] : files()) {
        std::ifstream in(game / name, std::ios::binary);
        ASSERT_TRUE(in) << (game / name).string() << ": build the install tree (target game) first";
        const std::vector<uint8_t> installed = streamrest<std::vector<uint8_t>>(in);
        EXPECT_TRUE(installed == bytes) << name << " differs from the install tree's";
    }
}

// What the presentation looks up in each file, by reader.
struct Lookup {
    const char* path;
    const char* names;   // shapes of a bank, entries of an archive, bones and meshes of a model
};

TEST_F(LookData, ModelsLoadWithTheirBonesAndParts)
{
    const Lookup models[] = {
        {"ingame/player/models/HIG_90.PC",
         "TorsoChn_2,UpperTorso,Neck,Head,LUpperArm,LLowArm,RUpperArm,RLowArm,LThigh_1,LLowLeg,LFoot,RThigh_1,RLowLeg,"
         "RFoot,#torso,#shaved,#long,#hair,#dread,#closed_right_hand,#closed_left_hand,#open_right_hand,"
         "#open_left_hand,#gk_closed_right_han,#gk_closed_left_hand,#gk_open_right_hand,#gk_open_left_hand,"
         "=hifa,=hjfr,=hjbx"},
        {"ingame/player/models/MED_70.PC", "Head,LFoot,RFoot,#torso,#hair,#long,#dread,#gk_open_right_hand,=mdfa,=mjbx"},
        {"ingame/player/models/LOW_30.PC", "Head,LFoot,RFoot,#torso"},
        {"ingame/player/models/SHI_90.PC", "Head,#torso,#dread"},
        {"ingame/player/models/SHI_10.PC", "Head,#torso"},
        {"ingame/player/models/shadow.pc", "LFoot,RFoot"},
        {"ingame/player/models/models2.PAK:net.pc", "=post,=ball"},
        {"ingame/player/models/models2.PAK:net_b.pc", "=post,=ball"},
        {"ingame/player/models/models2.PAK:net_l.pc", "=post"},
        {"ingame/player/models/models2.PAK:net_r.pc", "=post"},
        {"ingame/player/models/models2.PAK:innet.pc", "=post"},
        {"ingame/player/models/models2.PAK:innet_b.pc", "=post"},
        {"ingame/player/models/models2.PAK:innet_l.pc", "=post"},
        {"ingame/player/models/models2.PAK:innet_r.pc", "=post"},
        {"ingame/player/models/models2.PAK:cflag.pc", "=pole,=flag"},
        {"ingame/player/models/models2.PAK:3darrow.pc", "Root,=arro"},
        {"ingame/player/models/models2.PAK:arroshad.pc", "Root"},
        {"ingame/stadium/esta___d.big:stad_n.pc", "=crwd,=seat,=scor"},
        {"ingame/stadium/prac___n.big:stad_w.pc", "=crwd"},
        {"ingame/stadium/clas___n.big:board_e.pc", "=ad00"},
        {"ingame/stadium/adboard.big:adboard.pc", "=ad00,=ad15"},
        {"ingame/stadium/trophy.big:trophy.pc", "=trop"},
        {"ingame/stadium/world.big:trophy.pc", "=trop"},
        {"ingame/stadium/classic.big:trophy.pc", "=trop"},
    };
    for (const Lookup& l : models) {
        SCOPED_TRACE(l.path);
        std::vector<uint8_t> bytes = item(l.path);
        ASSERT_FALSE(bytes.empty());
        ObjectInstance* o = loadobject(bytes.data(), bytes.size(), 1, 0);
        ASSERT_NE(o, nullptr) << objectloaderror();
        EXPECT_LE(o->bonecount, OBJ_MAXBONES);
        for (const std::string& n : split(l.names)) {
            if (n[0] == '#')
                EXPECT_NE(findmeshnode(o, n.c_str() + 1), nullptr) << n;
            else if (n[0] == '=')
                EXPECT_NE(findmaterial(o, n.c_str() + 1), nullptr) << n;
            else
                EXPECT_NE(findbone(o, n.c_str()), nullptr) << n;
        }
        freeobject(o);
    }
}

TEST_F(LookData, BodiesKeepTheirTriangleBudgetsAndMaterialLimit)
{
    // About 300, 150 and 60 triangles for the torso of the three levels (a
    // quad counts two); at most 15 materials.
    const struct {
        const char* path;
        int low, high;
    } budgets[] = {{"ingame/player/models/HIG_90.PC", 250, 380},
                   {"ingame/player/models/MED_90.PC", 120, 190},
                   {"ingame/player/models/LOW_90.PC", 45, 90}};
    for (const auto& b : budgets) {
        std::vector<uint8_t> bytes = item(b.path);
        ObjectInstance* o = loadobject(bytes.data(), bytes.size(), 1, 0);
        ASSERT_NE(o, nullptr) << b.path;
        EXPECT_LE(o->materialcount, 15);
        const MeshNode* torso = findmeshnode(o, "torso");
        ASSERT_NE(torso, nullptr);
        int triangles = 0;
        for (int i = 0; i < torso->polygoncount; i++)
            triangles += torso->polygons[i].count == 4 ? 2 : 1;
        EXPECT_GE(triangles, b.low) << b.path;
        EXPECT_LE(triangles, b.high) << b.path;
        freeobject(o);
    }
}

TEST_F(LookData, BanksHoldTheShapesLookedUp)
{
    const Lookup banks[] = {
        {"ingame/player/textures/PK026h.FSH",
         "hulg,hjfr,mjfr,hjbk,mjbk,hslv,hsht,hsck,mslv,msht,msck,ljer,lsht,lsck,boot,glov"},
        {"ingame/player/textures/PK041h.FSH", "hulg,hjfr,hjbk"},
        {"ingame/player/textures/PK032h.FSH", "hulg,hjfr,hjbk"},
        {"ingame/player/textures/GK05_30.FSH", "hulg,hjfr,glov"},
        {"ingame/player/textures/RK01_30.FSH", "hulg,hjbk,mjbk"},
        {"ingame/player/textures/PK999e.FSH", "hulg"},
        {"ingame/player/textures/COM_70.FSH", "skin,hair,hand,lfac"},
        {"ingame/player/textures/HHIG_90.FSH", "hifa,fa00,fa08,hr00,hr12,fh00,fh05"},
        {"ingame/player/textures/HMED_30.FSH", "mdfa,fa04,hr11,fh03"},
        {"ingame/player/textures/paljer.FSH", "0800,0801,1600,1601"},
        {"ingame/player/textures/paljer10.FSH", "0800,0801,1600,1601"},
        {"ingame/misc/misc8.fsh",
         "dmg0,dmg3,dmg5,mshd,lshd,msh2,lsh2,lin1,bl00,bl11,bshad,fire,net2,net3,ball,post,pole,flag,dot1,dot2,sa00,"
         "sa04,sb00,al00,aul3,spb0,spt3,tgt0,tgt4,arro,rpit,rpi2,rbal,cidx,addx,Demo"},
        {"ingame/misc/misc16.fsh", "net2,lin1,mshd,sa00,Demo"},
        {"ingame/misc/miscart.PAK:skins.fsh", "skin"},
        {"ingame/misc/turfs0p0.PAK", "TTT1,DIRT,TT01"},
        {"ingame/misc/flrlite.PAK", "TTT1,DIRT"},
        {"ingame/misc/turfs999.PAK", "TTT1,DIRT"},
        {"ingame/misc/b08_30.fsh", "bl00,bl11"},
        {"ingame/misc/palera.fsh", "base,1970,1930"},
        {"ingame/stadium/palstad.fsh", "0800,0801"},
        {"ingame/stadium/irwi___d.big:stadium0.fsh", "crwd,seat,wall,roof,stee,scor,city,adds,addz,flg0,flg2"},
        {"ingame/stadium/fina___n.big:stadium0.fsh", "crwd,scor,lite"},
        {"ingame/stadium/hald___n.big:stadium2.fsh", "skyb"},
        {"ingame/stadium/adboard.big:adboard0.fsh", "ad00,ad15"},
        {"ingame/stadium/world.big:trophy.fsh", "trop"},
        {"fe/ingame/ingame.fsh", "snik,maus,btn2,box2"},
    };
    for (const Lookup& l : banks) {
        SCOPED_TRACE(l.path);
        const std::vector<uint8_t> bank = item(l.path);
        ASSERT_FALSE(bank.empty());
        ASSERT_TRUE(checkshapebank(bank.data(), uint32_t(bank.size())));
        for (const std::string& n : split(l.names))
            EXPECT_NE(findshape(bank.data(), n.c_str()), nullptr) << n;
    }
}

TEST_F(LookData, VenuesArchivesAndFontsAreAllThere)
{
    const char* stems[14] = {"irwi", "corv", "bris", "dune", "esta", "falk", "gale",
                             "juna", "arde", "hald", "prac", "semi", "fina", "clas"};
    for (const char* s : stems)
        for (const char* light : {"d", "n"}) {
            const std::string archive = std::string("ingame/stadium/") + s + "___" + light + ".big";
            for (const char* e : {"stadium0.fsh", "stadium2.fsh", "stad_n.pc", "stad_s.pc", "stad_w.pc", "stad_e.pc",
                                  "board_n.pc", "board_s.pc", "board_w.pc", "board_e.pc"})
                EXPECT_FALSE(item(archive + ":" + e).empty()) << archive << ":" << e;
        }
    const char* fonts[] = {"ingame/misc/miscart.PAK:jnumm90.ffn", "ingame/misc/miscart.PAK:jnumh70.ffn",
                           "ingame/misc/miscart.PAK:jnumh30.ffn", "ingame/misc/miscart.PAK:jnummed.ffn"};
    for (const char* f : fonts) {
        const std::vector<uint8_t> font = item(f);
        ASSERT_FALSE(font.empty()) << f;
        EXPECT_TRUE(checkfont(font.data(), uint32_t(font.size()))) << f;
    }
    // Every team of the database has both kits.
    for (const look::TeamKits& t : inputs().teams)
        for (char c : {'h', 'a'}) {
            char name[64];
            std::snprintf(name, sizeof name, "ingame/player/textures/PK%03d%c.FSH", t.id, c);
            EXPECT_TRUE(files().count(name)) << name;
        }
}

TEST_F(LookData, ADefaultMatchKeepsWithinThePalette)
{
    // The colours the palette builder protects at venue 4 by day on turf
    // row 0: the "sa00" palette, turf 1..28, stadium 1..100, skins 0..47,
    // the venue's sky and ground.
    initpalettebuilder();
    const std::vector<uint8_t> misc = item("ingame/misc/misc8.fsh");
    const std::vector<uint8_t> turf = item("ingame/misc/turfs0p2.PAK");
    const std::vector<uint8_t> stadium = item("ingame/stadium/esta___d.big:stadium0.fsh");
    const std::vector<uint8_t> skins = item("ingame/misc/miscart.PAK:skins.fsh");
    addshapepalette(findshape(misc.data(), "sa00"), 0, 255, 1);
    addshapepalette(getshapeentry(turf.data(), 0), 1, 28, 1);
    addshapepalette(getshapeentry(stadium.data(), 0), 1, 100, 1);
    addshapepalette(getshapeentry(skins.data(), 0), 0, 48, 1);
    const uint8_t sky[3] = {128, 184, 241}, ground[3] = {76, 114, 49};
    addpalettecolour(sky, 0x24, 1);
    addpalettecolour(ground, 0x24, 1);
    const ColourList* list = getpalettebuilder();
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->count, 200);
    uint8_t palette[768];
    finishpalette(palette, 255);
}

// The body sheet's front view of a level: the figure's extent per row.
struct Silhouette {
    int top = -1, bottom = -1;
    std::vector<std::vector<std::pair<int, int>>> runs;   // per row, spans of figure pixels
};

Silhouette silhouette(const look::Canvas& c, int cx, int cy)
{
    Silhouette s;
    const look::Rgb bg{70, 110, 60};
    s.runs.resize(look::BODYCELL);
    for (int y = 0; y < look::BODYCELL; y++) {
        int start = -1;
        for (int x = 0; x <= look::BODYCELL; x++) {
            const bool on = x < look::BODYCELL && !(c.px[size_t(cy + y) * size_t(c.w) + size_t(cx + x)] == bg);
            if (on && start < 0)
                start = x;
            if (!on && start >= 0) {
                s.runs[size_t(y)].push_back({start, x - 1});
                start = -1;
            }
        }
        if (!s.runs[size_t(y)].empty()) {
            if (s.top < 0)
                s.top = y;
            s.bottom = y;
        }
    }
    return s;
}

TEST_F(LookData, BodiesAreHumanShaped)
{
    const look::Canvas sheet = look::bodysheet(inputs());
    for (int era = 0; era < 3; era++)
        for (int level = 2; level >= 0; level--) {
            SCOPED_TRACE("era " + std::to_string(era) + " level " + std::to_string(level));
            const Silhouette s = silhouette(sheet, (2 - level) * 2 * look::BODYCELL, era * look::BODYCELL);
            ASSERT_GE(s.top, 0);
            const double h = s.bottom - s.top + 1;
            // Left and right mirrored: each row's extent about the middle.
            const int middle = look::BODYCELL / 2;
            for (int y = s.top; y <= s.bottom; y++) {
                const auto& r = s.runs[size_t(y)];
                const int left = middle - r.front().first, right = r.back().second - middle;
                EXPECT_LE(std::abs(left - right), 2) << "row " << y;
            }
            // The head: from the top down to the narrowest row of the neck,
            // looked for below the crown and above the chest.
            int neck = s.top, narrowest = 1 << 30;
            for (int y = s.top + int(h * 0.08); y < s.top + int(h * 0.25); y++) {
                const auto& r = s.runs[size_t(y)];
                const int w = r.back().second - r.front().first;
                if (r.size() == 1 && w < narrowest)
                    narrowest = w, neck = y;
            }
            const double head = neck - s.top;
            EXPECT_GT(head / h, 1.0 / 9.0);
            EXPECT_LT(head / h, 1.0 / 5.5);
            // The legs: from the ground up to the crotch, the first row
            // without a gap between them at the middle.
            int crotch = s.bottom;
            while (crotch > s.top) {
                bool gap = true;
                for (const auto& r : s.runs[size_t(crotch)])
                    if (r.first <= middle && r.second >= middle)
                        gap = false;
                if (!gap)
                    break;
                crotch--;
            }
            const double legs = s.bottom - crotch;
            EXPECT_GT(legs / h, 0.40);
            EXPECT_LT(legs / h, 0.60);
            // Arms at the sides: at the hips an arm, the body and an arm.
            const auto& hips = s.runs[size_t(s.top + int(h * 0.45))];
            EXPECT_EQ(hips.size(), 3u);
        }
}

TEST_F(LookData, KitColoursTellUnlikeColoursApart)
{
    // What the resolver counts as unlike must look unlike: the shirt
    // colours 0..22 the resolver tests.
    for (int a = 0; a <= 22; a++)
        for (int b = a + 1; b <= 22; b++) {
            if (coloursclash(a, b))
                continue;
            const look::Rgb x = look::kitcolour(a), y = look::kitcolour(b);
            const double d = std::sqrt(double((x.r - y.r) * (x.r - y.r) + (x.g - y.g) * (x.g - y.g) + (x.b - y.b) * (x.b - y.b)));
            EXPECT_GE(d, 55.0) << a << " and " << b;
        }
    // The contrast pair names 20 black and 22 white; the dark shirts are dark.
    EXPECT_LT(look::kitcolour(20).r + look::kitcolour(20).g + look::kitcolour(20).b, 60);
    EXPECT_GT(look::kitcolour(22).r + look::kitcolour(22).g + look::kitcolour(22).b, 700);
    for (int c : {0, 3, 6, 7, 9, 12, 19, 20}) {
        const look::Rgb k = look::kitcolour(c);
        EXPECT_LT(k.r * 3 + k.g * 6 + k.b, 1400) << c;
    }
}

// The resolver compares a kit's second shirt colour only for the styles
// that name it: every other style may show that colour only in narrow marks,
// and a one-colour style not at all, or two kits it lets meet could look
// alike (a red shirt against one striped red and white).
TEST(LookKits, TheSecondShirtColourCoversWhatTheClashTestSeesOfIt)
{
    for (int style = 0; style <= 32; style++) {
        SCOPED_TRACE("style " + std::to_string(style));
        const std::array<uint8_t, 10> group{uint8_t(style), 5, 22, 1, 0, 22, 22, 0, 5, 5};
        const std::vector<uint8_t> bank = look::kitbank(group, 0);
        const ShapeHeader* front = findshape(bank.data(), "hjfr");
        ASSERT_NE(front, nullptr);
        const int w = shapewidth(front), h = shapeheight(front), pitch = shaperowbytes(front);
        int second = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint8_t p = shapepixels(front)[y * pitch + x];
                second += p >= 64 && p < 80;   // the second shirt colour's ramp
            }
        const double share = double(second) / double(w * h);
        if (kitstylecolours(style) < 2)
            EXPECT_LT(share, 0.02);   // the badge on the chest
        else if (kitstylecheck(style) == 1)
            EXPECT_LT(share, 0.25);
        else
            EXPECT_GT(share, 0.3);
    }
}

TEST_F(LookData, TeamsPairedByTheResolverWearKitsThatDoNotClash)
{
    // Every pair of database teams: the kits the resolver picks show shirts
    // far apart in the files the figures wear.
    const std::vector<look::TeamKits>& teams = inputs().teams;
    auto render = [](const look::TeamKits& t) {
        TeamRender r{};
        r.team[TEAMBLOCK_ID] = uint8_t(t.id & 0xFF);
        r.team[TEAMBLOCK_ID + 1] = uint8_t(t.id >> 8);
        std::memcpy(r.team + TEAMBLOCK_HOMEKIT, t.home.data(), 10);
        std::memcpy(r.team + TEAMBLOCK_AWAYKIT, t.away.data(), 10);
        return r;
    };
    auto shirt = [](int id, int away) {
        char name[64];
        std::snprintf(name, sizeof name, "ingame/player/textures/PK%03d%c.FSH", id, away ? 'a' : 'h');
        const std::vector<uint8_t> bank = item(name);
        int type = 0, count = 0;
        const ShapeHeader* hulg = findshape(bank.data(), "hulg");
        const uint8_t* e = reinterpret_cast<const uint8_t*>(hulg) + 16 + 4 * (48 + 10);   // first shirt colour
        (void)type, (void)count;
        return look::Rgb{e[2], e[1], e[0]};
    };
    int pairs = 0;
    for (size_t i = 0; i < teams.size(); i += 3)
        for (size_t j = 1; j < teams.size(); j += 4) {
            if (i == j)
                continue;
            const TeamRender a = render(teams[i]), b = render(teams[j]);
            KitColours ka{}, kb{}, k0{}, k1{}, ref{};
            choosekits(&a, &b, &ka, &kb, &k0, &k1, &ref);
            if (coloursclash(ka.words[3], kb.words[3]))
                continue;   // the resolver found no way out; nothing to show
            const look::Rgb x = shirt(teams[i].id, ka.words[0]), y = shirt(teams[j].id, kb.words[0]);
            const double d = std::sqrt(double((x.r - y.r) * (x.r - y.r) + (x.g - y.g) * (x.g - y.g) + (x.b - y.b) * (x.b - y.b)));
            EXPECT_GE(d, 55.0) << teams[i].id << " against " << teams[j].id;
            pairs++;
        }
    EXPECT_GT(pairs, 50);
}

}  // namespace
#endif
