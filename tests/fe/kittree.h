// What the data kit's tests share: the install tree's files opened as the
// game reads them (no check table, no loader hooks), and a loose layout's
// lines read into statements.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "shell/loader.h"
#include "testarena.h"

namespace kittree {

#ifdef VAROVM_GAME_DIR
// Asserts, so a caller checks HasFatalFailure().
inline void open()
{
    ASSERT_TRUE(testarenaup());
    os::setinstalldir(VAROVM_GAME_DIR);
    libreporterrors = 1;
    ASSERT_EQ(initfiles(), 1);
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
}

inline void close()
{
    shutfiletable();
    os::setinstalldir("");
}
#endif

// One line of a layout (lines end at a carriage return) as the loader reads
// it: blanks dropped, a comment cut, the key in capitals, the value as it
// stands. A section header is a key beginning with "[".
inline void statement(const std::string& line, std::string& key, std::string& value)
{
    key.clear();
    value.clear();
    bool inkey = true;
    for (char c : line.substr(0, line.find(';'))) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (inkey && c == '=')
            inkey = false;
        else if (inkey)
            key += char(std::toupper(static_cast<unsigned char>(c)));
        else
            value += c;
    }
}

}  // namespace kittree
