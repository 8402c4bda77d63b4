// The parts of fegen: each writes one kind of the front end's data into the
// install tree through Output, which lists every file as the game names it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Output {
    std::string game;
    std::vector<std::string> written;   // as the game names them

    // Writes GAME/name (name with "/") and lists it with "\"; false, with a
    // message, when the file cannot be written.
    bool put(const std::string& name, const std::vector<uint8_t>& bytes);
    bool put(const std::string& name, const std::string& bytes)
    {
        return put(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
};

// The platform's memory and row tables, which the front end's checks use;
// false when they cannot be had.
bool startmemory();

// The ten fonts drawn from data/fe/fonts (outlines.txt, fonts.txt) into
// "fe\pack\fefonts.big" and "fe\pack\igfonts.big". False, with a message on
// stderr naming the place, when a source is malformed.
bool writefonts(Output& out, const std::string& fontdir);

// One font's bytes as writefonts draws it: the style of fonts.txt at the
// line height and ascent given (for the tests and fesheet's samples).
std::vector<uint8_t> drawfont(const std::string& fontdir, int height, int ascent, bool bold, bool italic);

// `fegen dump FILE`: the file's content, one thing a line, by its kind (its
// extension): a screen list or layout (".lst", ".lay": one object a line,
// type, name and rectangle), an archive (".big": its entries), a shape bank
// (".fsh", ".pak"), a font (".ffn"), a viewer model (".mdl") or sequence
// (".sqf"). A damaged or truncated file is refused: a message on stderr
// and false, nothing half printed to stdout.
bool dumpfile(const std::string& path, std::string& text);

// `fegen picture FILE N OUT`: picture N of the shape bank FILE as a binary
// PPM, as a 32-bit display shows it; pixels seen through are magenta
// (255, 0, 255). For the whole-program tests, which look for the kit's
// pictures in what a run showed.
bool writepictureppm(const std::string& path, int index, const std::string& out);

// A text drawn with the fonts' letters: levels 0..15, w x h, row by row.
struct TextImage {
    int w = 0, h = 0;
    std::vector<uint8_t> levels;
};
TextImage drawtextimage(const std::string& fontdir, const std::string& text, int height, int ascent, bool bold,
                        bool italic);

// Every screen's title and family (data/fe/titles.txt).
struct ScreenTitle {
    std::string name, family, title;
};
bool readtitles(const std::string& path, std::vector<ScreenTitle>& titles);

// A pop-up's panel, centred on the screen.
constexpr int POPUP_WIDTH = 400, POPUP_HEIGHT = 240;

// The family backgrounds ("fe\global\fam_FAMILY.fsh", shape 'back') and each
// screen's title band ("fe\NAME\title.fsh", shape 'titl').
bool writepictures(Output& out, const std::string& datadir, const std::vector<ScreenTitle>& titles);

// The pictures the screens name: the 40 flags of data/fe/flags.txt
// ("fe\global\fNNN.fsh"), a small flag for each team of `teams`
// ("fe\ingame\igflags\NNNN.FSH"), the eight classic pictures, the
// backgrounds chosen by stadium, stage or page, and the game-mode icons.
bool writenamedpictures(Output& out, const std::string& datadir, const std::vector<int>& teams);
