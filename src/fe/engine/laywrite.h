// Writing the screen list and screens' layout texts as the loader reads
// them: lines end in CR LF, each object begins with its OBJECTTYPE.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct LayListEntry {
    std::string name;   // at most 8 characters
    int mode;           // 0 full screen, 1 or 2 pop-up
};

struct LayObjectSpec {
    int type;
    std::vector<std::pair<std::string, std::string>> keys;   // in order
};

std::string writelaylist(const std::vector<LayListEntry>& screens);
std::string writelayout(const std::vector<LayObjectSpec>& objects);
