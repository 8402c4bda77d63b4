/*
 * Stores keys and their named, typed values as a text file that is read and rewritten whole. The
 * calls on the live registry (regkeyexists, regget, regset, regcreatekey, regdelete) take one
 * lock, load the file into a fresh local table, search it and, if it changed, save it; no table is
 * kept between calls. Loading runs regloadfile, regparse and the small parsers; saving runs
 * regformat and then a rename. What regformat escapes, unquote and unpercent must undo, so the two
 * directions have to change together.
 */
#include "os/registry.h"

#include "os/files.h"

#include <cstdio>
#include <mutex>

namespace os {
namespace {

// Held across the whole load, change and save, so two threads cannot each load the old file and
// lose one another's change. It is not recursive: code holding it may call regput or regsavefile,
// but not regget, regset or the other locking calls.
std::mutex reglock;

int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Equal when both texts end together and differ at most in the case of A-Z; bytes outside ASCII
// must match exactly.
bool samename(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

std::string keyname(const char* key)
{
    return key ? key : "";
}

const char hexdigits[] = "0123456789abcdef";

void hexbyte(std::string& out, unsigned char c)
{
    out += hexdigits[c >> 4];
    out += hexdigits[c & 15];
}

int hexvalue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void quote(std::string& out, const std::string& text)
{
    // Control bytes and those from 0x7F up become \xNN, so a newline inside a value (\x0a) cannot
    // end the line that regparse splits on.
    out += '"';
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            hexbyte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Reads a quoted text at line[pos]; pos ends after the closing quote.
bool unquote(const std::string& line, size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        char e = line[pos++];
        if (e == '\\' || e == '"') {
            // The \x form takes exactly two hex digits, as quote writes them: \x41b reads as "A"
            // followed by "b".
            out += e;
        } else if (e == 'x' && pos + 2 <= line.size() && hexvalue(line[pos]) >= 0 && hexvalue(line[pos + 1]) >= 0) {
            out += static_cast<char>(hexvalue(line[pos]) * 16 + hexvalue(line[pos + 1]));
            pos += 2;
        } else {
            return false;
        }
    }
    return false;
}

// Two digits make one byte, high half first. An odd count is refused; an empty text gives empty
// data and succeeds.
bool parsehex(const std::string& text, std::string& out)
{
    out.clear();
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexvalue(text[i]), lo = hexvalue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// A key name between the brackets: %XX stands for a byte other than 0; bare
// brackets and control bytes are refused.
bool unpercent(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: in "a%5" the percent is at 1 and 1 + 2 reaches
            // the size 3, so it is refused.
            if (i + 2 >= text.size() || hexvalue(text[i + 1]) < 0 || hexvalue(text[i + 2]) < 0)
                return false;
            const char byte = static_cast<char>(hexvalue(text[i + 1]) * 16 + hexvalue(text[i + 2]));
            // A zero byte would cut the name wherever it is used as a text.
            if (byte == 0)
                return false;
            out += byte;
            i += 2;
        } else if (c < 0x20 || c == '[' || c == ']') {
            return false;
        } else {
            out += static_cast<char>(c);
        }
    }
    return true;
}

// Splits "name"=type:data. On false the entry may already be partly filled, so the caller must
// drop it.
bool parsevalue(const std::string& line, RegEntry& entry)
{
    size_t pos = 0;
    if (!unquote(line, pos, entry.name) || pos >= line.size() || line[pos] != '=')
        return false;
    std::string rest = line.substr(pos + 1);
    if (rest.compare(0, 3, "sz:") == 0) {
        size_t p = 3;
        entry.type = RegType::string;
        // Requiring p to reach the end refuses anything after the closing quote.
        return unquote(rest, p, entry.data) && p == rest.size();
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string digits = rest.substr(6);
        // Exactly eight digits fill 32 bits, so the shift by 16 per digit below cannot overflow.
        if (digits.size() != 8)
            return false;
        uint32_t v = 0;
        for (char c : digits) {
            int h = hexvalue(c);
            if (h < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(h);
        }
        entry.type = RegType::dword;
        entry.data = regdword(v);
        return true;
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        entry.type = RegType::binary;
        return parsehex(rest.substr(4), entry.data);
    }
    return false;
}

// A key the text form can hold: a name with at least one byte ("[]" is not
// a key line).
bool validkey(const char* key)
{
    return key && key[0];
}

// Returns the table itself on success, so callers can test it like a flag. Null means the file
// could not be read through or did not parse; callers then stop before saving over it.
RegTable* loadlive(RegTable& table)
{
    return regloadfile(registryfile(), table) ? &table : nullptr;
}

}  // namespace

// Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. regformat
// reassembles the number from the last byte down.
std::string regdword(uint32_t value)
{
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return d;
}

std::string regformat(const RegTable& table)
{
    std::string out = "# registry of the game: [key], then \"name\"=sz:\"text\" | dword:XXXXXXXX | hex:bytes\n";
    for (const RegKey& key : table) {
        out += '[';
        // Key names keep their backslashes as they are; the few bytes that
        // would break the line are written as %XX.
        for (unsigned char c : key.name) {
            // The brackets and the percent sign have meaning in a key line, so "a[1" is written as
            // a%5b1.
            if (c < 0x20 || c >= 0x7F || c == ']' || c == '[' || c == '%') {
                out += '%';
                hexbyte(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
        out += "]\n";
        for (const RegEntry& e : key.values) {
            quote(out, e.name);
            out += '=';
            if (e.type == RegType::string) {
                out += "sz:";
                // A dword whose data is not four bytes long falls through to the hex form below,
                // and so reads back as binary.
                quote(out, e.data);
            } else if (e.type == RegType::dword && e.data.size() == 4) {
                uint32_t v = 0;
                for (int i = 3; i >= 0; --i)
                    v = (v << 8) | static_cast<unsigned char>(e.data[i]);
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x", v);
                out += "dword:";
                out += digits;
            } else {
                out += "hex:";
                for (unsigned char c : e.data)
                    hexbyte(out, c);
            }
            out += '\n';
        }
    }
    return out;
}

// All or nothing: the first bad line empties the table and stores its number, counted from 1 with
// blank and comment lines included. A value before the first key is bad, and so is a key or value
// name repeated in another case.
bool regparse(const std::string& text, RegTable& table, int* badline)
{
    table.clear();
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool ok = true;
        if (line.empty() || line[0] == '#') {
            // blank or comment
        } else if (line[0] == '[') {
            std::string name;
            ok = line.size() > 2 && line.back() == ']' && unpercent(line.substr(1, line.size() - 2), name) &&
                 !regfindkey(table, name.c_str());
            if (ok)
                table.push_back({keyname(name.c_str()), {}});
        } else {
            RegEntry entry;
            ok = !table.empty() && parsevalue(line, entry) && !regfindvalue(table.back(), entry.name.c_str());
            if (ok)
                table.back().values.push_back(std::move(entry));
        }
        if (!ok) {
            if (badline)
                *badline = number;
            table.clear();
            return false;
        }
    }
    return true;
}

bool regloadfile(const std::string& hostfile, RegTable& table, int* badline)
{
    table.clear();
    FILE* f = std::fopen(hostfile.c_str(), "rb");
    // A file that cannot be opened counts as an empty registry, which lets the first regset create
    // it.
    if (!f)
        return true;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    return !failed && regparse(text, table, badline);
}

// The text goes to a neighbouring .new file that is renamed over the real one only once complete,
// so a failed write leaves the old registry in place.
bool regsavefile(const std::string& hostfile, const RegTable& table)
{
    std::string text = regformat(table);
    std::string temp = hostfile + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may only reach the disk at the close, so its result counts too. The close
    // comes first in the expression so that it runs even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), hostfile.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

// A null key is looked up as an empty name. The pointer leads into the table and must not outlive
// it.
RegKey* regfindkey(RegTable& table, const char* key)
{
    std::string k = keyname(key);
    for (RegKey& r : table)
        if (samename(r.name, k.c_str()))
            return &r;
    return nullptr;
}

RegEntry* regfindvalue(RegKey& key, const char* name)
{
    for (RegEntry& e : key.values)
        if (samename(e.name, name ? name : ""))
            return &e;
    return nullptr;
}

// Replacing a value keeps the stored spelling of the key and name; only type and data change. A
// null name means the value with the empty name.
void regput(RegTable& table, const char* key, const char* name, RegType type, const std::string& data)
{
    if (!validkey(key))
        return;
    RegKey* k = regfindkey(table, key);
    if (!k) {
        table.push_back({keyname(key), {}});
        k = &table.back();
    }
    if (RegEntry* e = regfindvalue(*k, name)) {
        e->type = type;
        e->data = data;
    } else {
        k->values.push_back({name ? name : "", type, data});
    }
}

std::string registryfile()
{
    return installdir() + "/" + REGISTRY_FILE;
}

bool regkeyexists(const char* key)
{
    std::lock_guard<std::mutex> hold(reglock);
    RegTable table;
    return loadlive(table) && regfindkey(table, key);
}

bool regget(const char* key, const char* name, RegType& type, std::string& data)
{
    std::lock_guard<std::mutex> hold(reglock);
    RegTable table;
    RegKey* k = loadlive(table) ? regfindkey(table, key) : nullptr;
    RegEntry* e = k ? regfindvalue(*k, name) : nullptr;
    if (!e)
        return false;
    // Copied out because the entry dies with the local table; on failure both outputs stay
    // untouched.
    type = e->type;
    data = e->data;
    return true;
}

bool regset(const char* key, const char* name, RegType type, const std::string& data)
{
    // Checked before the lock and the load, so a refused call never touches the file.
    if ((type == RegType::dword && data.size() != 4) || !validkey(key))
        return false;
    std::lock_guard<std::mutex> hold(reglock);
    RegTable table;
    if (!loadlive(table))
        return false;
    regput(table, key, name, type, data);
    return regsavefile(registryfile(), table);
}

bool regcreatekey(const char* key)
{
    if (!validkey(key))
        return false;
    std::lock_guard<std::mutex> hold(reglock);
    RegTable table;
    if (!loadlive(table))
        return false;
    // An existing key is a success and needs no write.
    if (regfindkey(table, key))
        return true;
    table.push_back({keyname(key), {}});
    return regsavefile(registryfile(), table);
}

// Removes one value; its key stays even when left empty. A missing key or value gives false
// without a write.
bool regdelete(const char* key, const char* name)
{
    std::lock_guard<std::mutex> hold(reglock);
    RegTable table;
    RegKey* k = loadlive(table) ? regfindkey(table, key) : nullptr;
    if (!k)
        return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (samename(it->name, name ? name : "")) {
            // The erase invalidates the iterator, so the loop has to end here.
            k->values.erase(it);
            return regsavefile(registryfile(), table);
        }
    }
    return false;
}

}  // namespace os
