// What a whole-program run showed, judged against the kit it ran on: the
// layouts and pictures as `fegen dump` and `fegen picture` read them from
// the run's install tree (these tests link no library of the program).
// A captured frame shows a screen when the screen's background and its
// plain filled boxes are where its layout puts them; an object shows a kit
// picture when its place in the frame holds that picture's pixels.
#pragma once
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace framecheck {

// Whether the program runs sanitised: several times slower, so what only the
// plain build can afford is skipped. Its front end then shows its animated
// screens (the scenes and the mascot turn on every frame) for so many
// pictures while a script waits on it that the capture's budget of pictures
// is spent before the match begins; a count of the match's pictures is the
// plain build's check.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VAROVM_FRAMECHECK_SANITISED 1
#endif
#endif
#ifdef VAROVM_FRAMECHECK_SANITISED
constexpr bool SANITISED = true;
#else
constexpr bool SANITISED = false;
#endif

// Processor time the finished children of this process have used, in
// seconds: what the runs of a test cost.
inline double childseconds()
{
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * size_t(width) + size_t(x)) * 3]; }
};

// A binary PPM as the display writes captured frames and the data tools write
// their pictures: "P6", width, height, 255, then the pixels.
inline bool readppm(const std::filesystem::path& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maxval) || magic != "P6" || maxval != 255 ||
        picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096)
        return false;
    in.get();
    picture.rgb.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3, 0);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return in.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

// What a 16-bit (5-6-5) display shows of a colour: its bits kept and widened
// again as the display widens them.
inline uint8_t through565(uint8_t c, int bits)
{
    const int v = c >> (8 - bits);
    return static_cast<uint8_t>(v << (8 - bits) | v >> (2 * bits - 8));
}

inline Picture as565(const Picture& source)
{
    Picture out = source;
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
        out.rgb[i] = through565(out.rgb[i], 5);
        out.rgb[i + 1] = through565(out.rgb[i + 1], 6);
        out.rgb[i + 2] = through565(out.rgb[i + 2], 5);
    }
    return out;
}

// The captured pictures' files in the order they were written.
inline std::vector<std::filesystem::path> framenames(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".ppm")
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
}

// One object of a layout as `fegen dump` prints it: type, name ("-" for
// none), rectangle, and what a box or an animation shows (a fill's RRGGBB,
// or a picture file as the layout names it).
struct KitObject {
    int type = 0;
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    std::string fill, picture;
};

// Seen through in a picture `fegen picture` wrote: no pixel of the frame is
// compared there.
inline bool seenthrough(const uint8_t* p)
{
    return p[0] == 0xFF && p[1] == 0 && p[2] == 0xFF;
}

// Two colours alike as a picture and the frame that shows it: the display
// shades its fills a little (and a picture's edge may blend), so each channel
// may differ by a few steps of the 16-bit display.
inline bool alike(const uint8_t* a, const uint8_t* b)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(int(a[c]) - int(b[c])) > 16)
            return false;
    return true;
}

class Kit {
public:
    Kit(std::filesystem::path tree, std::filesystem::path work) : tree_(std::move(tree)), work_(std::move(work)) {}

    // The screen's objects in layout order; empty when the dump refused it.
    const std::vector<KitObject>& screen(const std::string& name)
    {
        auto [it, fresh] = screens_.try_emplace(name);
        if (!fresh)
            return it->second;
        const std::string command =
            std::string(VAROVM_FEGEN) + " dump '" + (tree_ / "fe" / "layouts" / (name + ".LAY")).string() + "' 2>/dev/null";
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                text.append(buffer, n);
            if (pclose(pipe) != 0)
                text.clear();
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            KitObject o;
            if (!(in >> o.type >> o.name >> o.x >> o.y >> o.w >> o.h))
                continue;
            for (std::string key, value; in >> key >> value;)
                (key == "fill" ? o.fill : o.picture) = value;
            it->second.push_back(o);
        }
        return it->second;
    }

    // The object of that name on the screen; null when there is none.
    const KitObject* object(const std::string& screenname, const std::string& name)
    {
        for (const KitObject& o : screen(screenname))
            if (o.name == name)
                return &o;
        return nullptr;
    }

    // Where a click chooses the object: its middle.
    std::pair<int, int> clickat(const std::string& screenname, const std::string& name)
    {
        const KitObject* o = object(screenname, name);
        return o ? std::pair{o->x + o->w / 2, o->y + o->h / 2} : std::pair{-1, -1};
    }

    // Picture `index` of a shape bank as a 16-bit display shows it; `file`
    // as a layout names it (relative to the layouts' folder, "\" between
    // names) or relative to the tree. Empty when there is no such picture.
    const Picture& picture(const std::string& file, int index = 0)
    {
        auto [it, fresh] = pictures_.try_emplace(file + "#" + std::to_string(index));
        if (!fresh)
            return it->second;
        std::string path = file;
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::filesystem::path full = (path.rfind("..", 0) == 0 ? tree_ / "fe" / "layouts" / path : tree_ / path)
                                               .lexically_normal();
        const std::filesystem::path out = work_ / ("picture-" + std::to_string(pictures_.size()) + ".ppm");
        const std::string command = std::string(VAROVM_FEGEN) + " picture '" + full.string() + "' " +
                                    std::to_string(index) + " '" + out.string() + "' 2>/dev/null";
        Picture p;
        if (std::system(command.c_str()) == 0 && readppm(out, p)) {
            // Seen-through pixels keep their mark; the rest as the display shows them.
            Picture shown = as565(p);
            for (size_t i = 0; i < p.rgb.size(); i += 3)
                if (seenthrough(&p.rgb[i]))
                    std::copy_n(&p.rgb[i], 3, &shown.rgb[i]);
            it->second = std::move(shown);
        }
        std::filesystem::remove(out);
        return it->second;
    }

    // Whether the frame holds the picture with its top left corner at (x, y):
    // nine in ten of its pixels that are not seen through and lie on the
    // frame (the pointer may cover a few).
    static bool showsat(const Picture& frame, int x, int y, const Picture& picture)
    {
        int looked = 0, same = 0;
        for (int py = 0; py < picture.height; py++)
            for (int px = 0; px < picture.width; px++) {
                const int fx = x + px, fy = y + py;
                if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height || seenthrough(picture.at(px, py)))
                    continue;
                looked++;
                same += alike(picture.at(px, py), frame.at(fx, fy));
            }
        return looked > 0 && same * 10 >= looked * 9;
    }

    // Whether the object of the screen shows picture `index` of `file` at
    // its place.
    bool objectshows(const Picture& frame, const std::string& screenname, const std::string& name,
                     const std::string& file, int index = 0)
    {
        const KitObject* o = object(screenname, name);
        const Picture& p = picture(file, index);
        return o && !p.rgb.empty() && showsat(frame, o->x, o->y, p);
    }

    // Whether the frame shows the screen: its background (the first object)
    // and every plain filled box of no name show, wherever no object that
    // comes later in the layout lies over them, in 3 of 4 points looked at:
    // a title's letters reach past their label, and the pictures the screens
    // put in named boxes (flags) may be larger than the box. Named boxes are
    // left out for that reason. Two screens of different backgrounds never
    // pass for each other.
    bool shows(const Picture& frame, const std::string& screenname)
    {
        const std::vector<KitObject>& objects = screen(screenname);
        if (objects.empty() || frame.width != 640 || frame.height != 480)
            return false;
        int looked = 0, same = 0;
        for (size_t i = 0; i < objects.size(); i++) {
            const KitObject& o = objects[i];
            if (o.type != 2 || (i > 0 && (o.name != "-" || o.fill.empty())) || (o.fill.empty() && o.picture.empty()))
                continue;
            const Picture* pic = o.fill.empty() ? &picture(o.picture) : nullptr;
            if (pic && pic->rgb.empty())
                return false;
            const Picture fill = o.fill.empty() ? Picture{} : fillcolour(o.fill);
            for (int y = std::max(o.y, 0) + 3; y < std::min(o.y + o.h, 480); y += 7)
                for (int x = std::max(o.x, 0) + 3; x < std::min(o.x + o.w, 640); x += 7) {
                    if (std::any_of(objects.begin() + long(i) + 1, objects.end(), [&](const KitObject& later) {
                            return x >= later.x && x < later.x + later.w && y >= later.y && y < later.y + later.h;
                        }))
                        continue;
                    const uint8_t* want = pic ? (x - o.x < pic->width && y - o.y < pic->height ? pic->at(x - o.x, y - o.y)
                                                                                                : nullptr)
                                              : fill.at(0, 0);
                    if (!want || seenthrough(want))
                        continue;
                    looked++;
                    same += alike(want, frame.at(x, y));
                }
        }
        return looked >= 20 && same * 4 >= looked * 3;
    }

private:
    static Picture fillcolour(const std::string& hex)
    {
        const unsigned long v = std::stoul(hex, nullptr, 16);
        Picture p;
        p.width = p.height = 1;
        p.rgb = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return as565(p);
    }

    std::filesystem::path tree_, work_;
    std::map<std::string, std::vector<KitObject>> screens_;
    std::map<std::string, Picture> pictures_;
};

}  // namespace framecheck
