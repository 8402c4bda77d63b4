// The match data kit made from its readable sources in data/match: the
// formation archive and the figure's motions with the animation table. The
// generator tools write them into the install tree; the match runner makes
// the same bytes in memory when the install tree lacks them. Each reports
// what is wrong with a source on stderr and returns false.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

bool makeformationarchive(const std::string& model, std::vector<uint8_t>& image);
// The motion archive ("anim.mo") and, when `table` is given, the animation
// table ("aiseqs.tbi") from the player animations file.
bool makemotionkit(const std::string& skeleton, const std::string& motions, const std::string& anims,
                   std::vector<uint8_t>& bank, std::vector<uint8_t>* table);
// One file of the kit by its install name, from the sources in `sourcedir`
// (data/match); false for another name or a bad source.
bool makematchkitfile(const std::string& sourcedir, const char* name, std::vector<uint8_t>& out);
