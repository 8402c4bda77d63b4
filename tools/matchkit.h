// The match data kit made from its readable sources in data/match: the
// formation archive, the figure's motions with the animation table and the
// scene scripts. The
// generator tools write them into the install tree; the match runner makes
// the same bytes in memory when the install tree lacks them. Each reports
// what is wrong with a source on stderr and returns false.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

bool makeformationarchive(const std::string& model, std::vector<uint8_t>& image);
// The motion archive ("anim.mo") and, when `table` is given, the animation
// table ("aiseqs.tbi") from the player animations file.
bool makemotionkit(const std::string& skeleton, const std::string& motions, const std::string& anims,
                   std::vector<uint8_t>& bank, std::vector<uint8_t>* table);
// One file of the kit by its install name (the three tables, or a scene
// script of the list), from the sources in `sourcedir` (data/match); false
// for another name or a bad source.
bool makematchkitfile(const std::string& sourcedir, const char* name, std::vector<uint8_t>& out);

// The scene scripts of a scene list (data/match/scenes.txt), each with its
// install name.
struct SceneScriptFile {
    std::string name;
    std::vector<uint8_t> bytes;
};
bool makescenescripts(const std::string& list, std::vector<SceneScriptFile>& out);

// The lines of a readable kit source that have words, comments (from '#')
// cut off, each with its place ("path:N") for the messages; false when the
// file cannot be read.
struct KitLine {
    std::string where;
    std::string text;
};
inline bool readkitsource(const char* path, std::vector<KitLine>& lines)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.resize(hash);
        if (text.find_first_not_of(" \t\r\v\f") != std::string::npos)
            lines.push_back({std::string(path) + ":" + std::to_string(number), text});
    }
    return true;
}
