// Death tests match the dying child's stderr against a regular expression;
// these make one that matches a text exactly.
#pragma once
#include <string>

inline std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

inline std::string exactly(const std::string& text)
{
    return "^" + escaped(text) + "$";
}
