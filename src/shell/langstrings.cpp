// Language strings.
#include "shell/langstrings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "lib/core/memory.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

// Text id -> string number, for the ids that have a string; every other id
// has none. The language files follow this numbering: a new text takes a new
// row here and a line in each language's source under data/lang/.
struct TextIdRow {
    // Both columns fit 16 bits: ids end at 5100 and string numbers at 2030.
    int16_t id;
    int16_t number;
};
// Sorted by id for the binary search in langstringforid. Ids are unique but numbers need not be:
// 192, 194 and 198 all give 1835 and so show the same text.
constexpr TextIdRow textids[] = {
    {5, 1805},
    {12, 1790},  // the pop-ups' buttons
    {13, 1791},
    {35, 1792},
    {36, 1793},
    {60, 1794},
    {61, 1830},  // the options, load and save screens
    {78, 1820},
    {81, 1821},
    {82, 1823},
    {83, 1824},
    {111, 3},    // camera view names
    {114, 1500}, // the screens on the way to a friendly
    {117, 4},
    {118, 1825},  // the team pages
    {119, 5},
    {192, 1835},
    {194, 1835},
    {195, 1836},
    {196, 1837},
    {198, 1835},
    {199, 1838},
    {211, 1825},
    {212, 1840},
    {222, 1841},
    {224, 1839},
    {225, 1840},
    {231, 1020},
    {243, 1843},
    {249, 1806},
    {258, 1807},
    {261, 6},    // in-match summaries and pause-menu titles
    {262, 1736},
    {264, 1808},
    {268, 1809},
    {270, 1810},
    {274, 1811},
    {281, 1737},
    {314, 1757},
    {317, 1758},
    {348, 1575},
    {395, 1501},
    {396, 1502},
    {430, 1680},
    {432, 1503},
    {466, 1576},
    {467, 1577},
    {474, 1775},  // the tournament screens and the match titles
    {475, 1776},
    {476, 1777},
    {477, 1778},
    {478, 1779},
    {479, 1780},
    {480, 1781},
    {509, 1578},
    {510, 1579},
    {511, 1580},
    {512, 1581},
    {513, 1582},
    {514, 1583},
    {632, 7},
    {654, 1761},
    {655, 1760},
    {669, 8},
    {675, 1834},
    {687, 1746},
    {688, 1747},
    {689, 1748},
    {690, 1749},
    {695, 1762},
    {718, 1752},
    {719, 1753},
    {724, 1754},
    {743, 1755},
    {744, 1756},
    {761, 1504},
    {773, 1782},
    {776, 9},
    {817, 1831},
    {868, 10},
    {967, 1667},
    {969, 1668},
    {977, 1615},
    {978, 1790},
    {979, 1791},
    {982, 1620},
    {983, 1460},
    {984, 916},
    {985, 1655},
    {986, 1656},
    {987, 1658},
    {988, 1657},
    {989, 1659},
    {1075, 1683},
    {1078, 1690},
    {1079, 1686},
    {1084, 1682},
    {1085, 1681},
    {1217, 1664},
    {1237, 11},
    {1239, 12},
    {1245, 13},
    {1295, 1676},
    {1296, 1844},
    {1297, 14},
    {1298, 15},
    {1299, 1822},
    {1327, 1826},
    {1333, 16},
    {1337, 1783},
    {1384, 17},
    {1388, 1617},
    {1400, 1622},
    {1407, 1812},
    {1417, 1669},
    {1421, 1692},
    {1426, 1829},
    {1429, 1784},
    {1456, 1670},
    {1457, 1671},
    {1459, 1672},
    {1460, 1673},
    {1527, 1843},
    {1554, 1828},
    {1592, 1738},
    {1593, 1739},
    {1594, 1740},
    {1595, 1741},
    {1596, 1742},
    {1597, 1743},
    {1598, 1744},
    {1599, 1745},
    {1601, 18},
    {1687, 1505},
    {1688, 1506},
    {1689, 1507},
    {1690, 1508},
    {1691, 1509},
    {1692, 1510},
    {1693, 1511},
    {1694, 1512},
    {1777, 1626},
    {1778, 1615},
    {1779, 1631},
    {1780, 1630},
    {1781, 1629},
    {1783, 1627},
    {1788, 1632},
    {1789, 1641},
    {1908, 19},
    {1959, 1785},
    {2027, 1832},
    {2094, 1513},
    {2236, 1826},
    {2458, 1628},
    {2461, 1636},
    {2463, 1635},
    {2464, 1634},
    {2466, 1633},
    {2473, 1640},
    {2475, 1639},
    {2476, 1638},
    {2478, 1637},
    {2510, 1619},
    {2541, 1642},
    {2543, 1648},
    {2544, 1643},
    {2545, 1644},
    {2546, 1649},
    {2547, 1650},
    {2548, 1645},
    {2549, 1651},
    {2552, 1646},
    {2553, 1652},
    {2554, 1647},
    {2555, 1653},
    {2556, 1654},
    {3000, 1991},  // a free line of the replay save list
    {3013, 1660},
    {3014, 1661},
    {3015, 1662},
    {3016, 1663},
    {3017, 1666},
    {3018, 1665},
    {3019, 1846},
    {3020, 1847},
    {3021, 1848},
    {3022, 1849},
    {3024, 1901},  // the phone list's delete, the modem settings' rebuild
    {3025, 1902},
    {3217, 1584},
    {3219, 1585},
    {3220, 1586},
    {3221, 1587},
    {3222, 1588},
    {3223, 1589},
    {3224, 1590},
    {3225, 1591},
    {3226, 1592},
    {3227, 1593},
    {3228, 1594},
    {3229, 1595},
    {3230, 1596},
    {3231, 1597},
    {3232, 1603},
    {3287, 1795},  // the screens of the match launch, classics and replays
    {3288, 1796},
    {3289, 1797},
    {3290, 1798},
    {3361, 1814},
    {3362, 1815},
    {3363, 1764},
    {3364, 1765},
    {3365, 1766},
    {3366, 1767},
    {3367, 1768},
    {3368, 1769},
    {3369, 1770},
    {3370, 1771},
    {3392, 2006},  // the number 8 of the stadium and options rows
    {3450, 20},
    {3451, 1787},
    {3452, 1621},
    {3453, 1618},
    {3501, 1827},
    {3502, 1833},
    {3503, 1903},  // the options screen's defaults button
    {3657, 1679},
    {3658, 1693},
    {3737, 1695},  // the schedule, the credits
    {3738, 1696},
    {3739, 1697},
    {3740, 1698},
    {3741, 1699},
    {3742, 1700},
    {3743, 1701},
    {3744, 1702},
    {3745, 1703},
    {3746, 1704},
    {3747, 1705},
    {3748, 1706},
    {3749, 1707},
    {3750, 1708},
    {3751, 1710},
    {3752, 1711},
    {3753, 1712},
    {3754, 1713},
    {3755, 1714},
    {3756, 1715},
    {3757, 1716},
    {3758, 1717},
    {3759, 1718},
    {3760, 1719},
    {3761, 1720},
    {3762, 1721},
    {3763, 1722},
    {3764, 1723},
    {3765, 1732},
    {3800, 1598},
    {3801, 1599},
    {3876, 1687},
    {3877, 1688},
    {3879, 1689},
    {3882, 1684},
    {3884, 1685},
    {3885, 1691},
    {3927, 1845},
    {3984, 1759},
    {4081, 1750},
    {4082, 1751},
    {4213, 1763},
    {4216, 1514},
    {4323, 1786},
    {4329, 1674},
    {4335, 1515},
    {4336, 1516},
    {4337, 1517},
    {4338, 1518},
    {4339, 1519},
    {4359, 1600},
    {4391, 1788},
    {4423, 1813},
    {4555, 1677},
    {4589, 1789},
    {4592, 1904},  // a full game says so, not what an empty choice says
    {4597, 1616},
    {4600, 1623},
    {4618, 1601},
    {4620, 1602},
    {4621, 1520},
    {4622, 1521},
    {4623, 1522},
    {4624, 1523},
    {4625, 1524},
    {4627, 1525},
    {4628, 1526},
    {4629, 1527},
    {4630, 1528},
    {4661, 21},  // the title screen's prompt
    {4667, 1529},
    {4668, 1530},
    {4669, 1531},
    {4670, 1532},
    {4688, 1533},
    {4764, 1724},
    {4766, 1725},
    {4767, 1726},
    {4768, 1727},
    {4858, 1624},
    {4922, 1534},
    {4954, 1535},
    {4957, 1675},
    {4992, 1678},
    {5003, 1728},
    {5005, 1729},
    {5028, 1730},
    {5029, 1731},
    {5050, 1536},
    {5051, 1537},
    {5052, 1538},
    {5053, 1539},
    {5054, 1540},
    {5055, 1541},
    {5056, 1542},
    {5057, 1543},
    {5058, 1544},
    {5059, 1545},
    {5060, 1546},
    {5061, 1547},
    {5062, 1548},
    {5063, 1549},
    {5064, 1550},
    {5065, 1551},
    {5066, 1552},
    {5067, 1553},
    {5068, 1554},
    {5069, 1555},
    {5070, 1556},
    {5071, 1557},
    {5072, 1558},
    {5073, 1559},
    {5074, 1560},
    {5075, 1561},
    {5076, 1562},
    {5077, 1563},
    {5078, 1564},
    {5079, 1565},
    {5080, 1566},
    {5081, 1567},
    {5082, 1568},
    {5083, 1569},
    {5084, 1570},
    {5085, 1571},
    {5086, 1572},
    {5087, 1573},
    {5088, 1574},
    {5094, 1625},
};

// Evaluated by the compiler for the static_assert below, so a misplaced or out-of-range row stops
// the build instead of making a lookup miss at run time.
constexpr bool validtextids()
{
    for (size_t i = 0; i < std::size(textids); ++i) {
        if (textids[i].id < 0 || textids[i].id >= LANGTEXTID_COUNT)
            return false;
        if (textids[i].number < LANGSTRING_FIRSTID || textids[i].number >= LANGSTRING_COUNT)
            return false;
        // The first row has no predecessor to compare with. The comparison is >=, so a repeated id
        // fails as well as one out of order.
        if (i && textids[i - 1].id >= textids[i].id)
            return false;
    }
    return true;
}
static_assert(validtextids(), "text ids must be sorted, unique and name strings in range");

// The position is the language number: 0 is fcdut.bin, 1 is fceng.bin and 7 is fcswe.bin.
// Reordering the names would change what a given number loads.
const char* const langfiles[] = {
    "fcdut.bin", "fceng.bin", "fcfre.bin", "fcger.bin", "fcita.bin", "fcdan.bin", "fcspa.bin", "fcswe.bin",
};
static_assert(std::size(langfiles) == LANGUAGE_COUNT);

// Kept as stored, trailing blanks included.
const char* const versiontag = "$VAROVER$FCLGV1-1-2      ";

// Null while no table exists, which is what the functions below test. Otherwise every entry points
// either into textblock or at an empty literal, never at null.
const char** table;     // "FCLG_LANGSTR": one pointer per string
int tablecount;
// The file image the entries point into, null when none is indexed. It must outlive those entries,
// so whoever frees it has to blank or drop the table too.
void* textblock;
// Set only after a file has been indexed; loadlanguagestrings uses it to skip a language that is
// already there.
int loadedlanguage = -1;

}  // namespace

const char* langgetversion() { return versiontag; }

const char* getlangfilename(int language)
{
    return language >= 0 && language < LANGUAGE_COUNT ? langfiles[language] : nullptr;
}

int getloadedlanguage() { return loadedlanguage; }

int alloclangstrings(int count, uint32_t flags)
{
    // A second table is refused rather than replacing the first, whose memory would otherwise be
    // lost.
    if (table || count <= 0)
        return -1;
    void* block = reservememadr("FCLG_LANGSTR", static_cast<int32_t>(sizeof(const char*) * static_cast<size_t>(count)),
                                flags);
    if (!block)
        return -1;
    table = static_cast<const char**>(block);
    tablecount = count;
    // Reserved entries must hold valid pointers at once, since getlangstring may be called before
    // any file is loaded.
    for (int i = 0; i < count; ++i)
        table[i] = "";
    return 0;
}

// Walks the block once, cutting it at each zero byte. The table keeps pointers into the block and
// copies no text, so the block must stay allocated while the table is in use.
int indexlangstrings(void* block)
{
    if (!table)
        return -1;
    textblock = block;
    const char* p = static_cast<const char*>(block);
    // A null block makes p and end equal, so every entry below becomes an empty text.
    const char* end = p + (block ? getmemsize(block) : 0);
    // Only whole strings are indexed: an entry the block has no terminated
    // string for (a short file, or a last string cut off) gets an empty text.
    for (int i = 0; i < tablecount; ++i) {
        // For the six bytes "ab", 0, 0, "cd" entry 0 is "ab", entry 1 is empty, and entry 2 finds
        // no terminator in "cd" and gets the empty literal.
        const void* zero = p < end ? std::memchr(p, 0, static_cast<size_t>(end - p)) : nullptr;
        if (!zero) {
            table[i] = "";
            // Moving to the end makes every later entry skip the search and come out empty too.
            p = end;
            continue;
        }
        table[i] = p;
        p = static_cast<const char*>(zero) + 1;
    }
    return 0;
}

// Acts only when a text block is recorded; a table without text is left alone and -1 returned, a
// case freelanguagestrings handles itself.
int freelangstrings()
{
    if (!textblock)
        return -1;
    // The last record of the block goes here, so a caller that has to free it must have taken a
    // copy of the pointer beforehand.
    textblock = nullptr;
    if (table)
        freememadr(table);
    table = nullptr;
    tablecount = 0;
    return 0;
}

void initlanguagestrings()
{
    // The result can be ignored: without a table the loader returns early and every lookup gives
    // an empty text. If a table already exists it is kept.
    alloclangstrings(LANGSTRING_COUNT, 0);
    loadedlanguage = -1;
}

void loadlanguagestrings(int language)
{
    const char* file = getlangfilename(language);
    // An unknown language number changes nothing: the texts loaded before stay in use.
    if (!file || language == loadedlanguage || !table)
        return;
    // The old text is freed before the new file is read, so the two are not held in memory
    // together. Strings fetched earlier with getlangstring are invalid from here on.
    if (textblock) {
        freememadr(textblock);
        textblock = nullptr;
    }
    // Reset before the read, so that after a failed load the same language can be asked for again
    // instead of being taken as loaded.
    loadedlanguage = -1;
    // The entries still point into the block just freed. They are blanked before the load, and
    // stay blank if it fails.
    for (int i = 0; i < tablecount; ++i)
        table[i] = "";
    char name[GAMEPATH_SIZE];
    std::snprintf(name, sizeof name, "common\\%s", file);
    void* block = loadgamefile(name, 0);
    if (!block)
        return;
    // The block now belongs to this module, which frees it on the next change of language or in
    // freelanguagestrings.
    indexlangstrings(block);
    loadedlanguage = language;
}

void freelanguagestrings()
{
    // Copied first because freelangstrings clears textblock but leaves freeing the block to its
    // caller. With neither text nor table both branches are skipped, so a repeated call does no
    // harm.
    void* block = textblock;
    if (freelangstrings() == 0) {
        freememadr(block);
    } else if (table) {
        // No text was loaded; the table goes all the same.
        freememadr(table);
        table = nullptr;
        tablecount = 0;
    }
    loadedlanguage = -1;
}

const char* getlangstring(int number)
{
    if (!table || number < 0 || number >= tablecount)
        return "";
    // Points into the loaded file image, so it holds only until the language changes or is freed;
    // a caller that needs the text longer must copy it.
    return table[number];
}

int langstringforid(int textid)
{
    const TextIdRow* end = textids + std::size(textids);
    const TextIdRow* row =
        std::lower_bound(textids, end, textid, [](const TextIdRow& r, int id) { return r.id < id; });
    // lower_bound gives the first row whose id is not below textid. For 13 that is {13, 1791},
    // giving 1791; for 14 it is {35, 1792}, whose id differs, giving -1. An id above 5094 gives
    // end, which must be tested before the row is read.
    return row != end && row->id == textid ? row->number : -1;
}

// ---- the file format ------------------------------------------------------------

std::string makelangfile(const std::vector<std::string>& strings)
{
    std::string out;
    for (const std::string& s : strings) {
        // Stops at a zero byte inside the string, which would otherwise count as a terminator and
        // shift the number of every string after it.
        out.append(s.c_str(), std::strlen(s.c_str()));
        // Written for an empty string too, since position alone numbers the strings: "a", "", "b"
        // becomes the five bytes a, 0, 0, b, 0.
        out.push_back('\0');
    }
    return out;
}

namespace {

// Clears out before reading in, so the two must be different strings. On failure out holds the
// part decoded so far.
bool unescape(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Steps to the character after the backslash; a backslash at the very end has none and is
        // an error.
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        default: return false;
        }
    }
    return true;
}

// A decimal number of at most six digits followed by one space or the line's end.
bool readnumber(const std::string& line, size_t& pos, int& value)
{
    // On success pos stands at the first character of the text. Six digits at most keep value
    // within 999999, so it cannot overflow.
    size_t start = pos;
    value = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && pos - start < 6)
        value = value * 10 + (line[pos++] - '0');
    // Fails without a digit, which also rules out a sign. A seventh digit fails here as well,
    // being neither a space nor the line's end.
    if (pos == start || (pos < line.size() && line[pos] != ' '))
        return false;
    // Only one space is skipped; further ones belong to the text, so a string can start with
    // blanks.
    if (pos < line.size())
        ++pos;
    return true;
}

}  // namespace

bool parselangsource(const std::string& text, std::vector<std::string>& strings, int* badline, std::string* error)
{
    // The list has its full size whatever the source holds. When parsing fails it keeps the lines
    // read up to the bad one.
    strings.assign(LANGSTRING_COUNT, std::string());
    // Tells a string given as empty from one not given at all, which strings alone cannot show.
    std::vector<bool> given(LANGSTRING_COUNT, false);
    int lineno = 0;
    // Reports the line being read, as lineno is captured by reference. Either output pointer may
    // be null.
    auto fail = [&](const char* why) {
        if (badline)
            *badline = lineno;
        if (error)
            *error = why;
        return false;
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // The last line may lack its line feed; it then runs to the end of the text, and at is set
        // to the size to end the loop.
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        ++lineno;
        // Sources with CR LF line ends would otherwise carry the carriage return into the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only a # in the first column makes a comment; a blank before it leads to the error for
        // an unknown line start.
        if (line.empty() || line[0] == '#')
            continue;
        // A zero byte would end the string early in the language file, so it is refused here with
        // its line number.
        if (line.find('\0') != std::string::npos)
            return fail("a zero byte in a line");
        size_t pos;
        bool byid;
        if (line.compare(0, 3, "id ") == 0) {
            byid = true;
            pos = 3;
        } else if (line.compare(0, 4, "str ") == 0) {
            byid = false;
            pos = 4;
        } else {
            return fail("a line must start with \"id \" or \"str \"");
        }
        int value;
        if (!readnumber(line, pos, value))
            return fail("a number must follow, then one space");
        int number = value;
        if (byid) {
            // Only the upper bound needs a test, since readnumber takes digits alone and cannot
            // give a negative value.
            if (value >= LANGTEXTID_COUNT)
                return fail("text id out of range");
            // From here both forms work on a string number: "id 4661 ..." sets string 21, just as
            // "str 21 ..." would.
            number = langstringforid(value);
            if (number < 0)
                return fail("text id without a string number in the program's table");
        } else if (number >= LANGSTRING_COUNT) {
            return fail("string number out of range");
        }
        std::string s;
        // A line that ends after its number leaves pos at the line's size, so the text is empty,
        // which counts as given.
        if (!unescape(line.substr(pos), s))
            return fail("a backslash must be followed by n, t or another backslash");
        // Repeating the same text is allowed because ids can share a number: lines for 192 and 194
        // both set string 1835 and must agree.
        if (given[number] && strings[number] != s)
            return fail("a second, different text for one string number");
        strings[number] = s;
        given[number] = true;
    }
    return true;
}
