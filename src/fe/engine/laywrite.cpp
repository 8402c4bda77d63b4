/*
 * Builds the two kinds of layout text as strings, in the order loadlayouts and loadscreen demand
 * them: a section, the count, then one section for each entry; names and values are not checked
 * here.
 */
#include "fe/engine/laywrite.h"

namespace {

void line(std::string& out, const std::string& text)
{
    out += text;
    out += "\r\n";
}

}  // namespace

std::string writelaylist(const std::vector<LayListEntry>& screens)
{
    std::string out;
    line(out, "[SCREENS]");
    line(out, "NUMSCREENS = " + std::to_string(screens.size()));
    for (size_t i = 0; i < screens.size(); i++) {
        // The loader takes any section name here, so the number only helps a reader. The blanks
        // around = are dropped on reading.
        line(out, "[SCREEN" + std::to_string(i) + "]");
        line(out, "NAME = " + screens[i].name);
        line(out, "ISPOPUP = " + std::to_string(screens[i].mode));
    }
    return out;
}

std::string writelayout(const std::vector<LayObjectSpec>& objects)
{
    std::string out;
    line(out, "[SCREEN]");
    line(out, "NUMOBJECTS = " + std::to_string(objects.size()));
    for (size_t i = 0; i < objects.size(); i++) {
        line(out, "[OBJECT" + std::to_string(i) + "]");
        line(out, "OBJECTTYPE = " + std::to_string(objects[i].type));
        for (const auto& [key, value] : objects[i].keys)
            line(out, key + " = " + value);
    }
    // The loader wants a section after the count, objects or none.
    if (objects.empty())
        line(out, "[OBJECTS]");
    return out;
}
