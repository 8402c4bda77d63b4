// A game install tree and CD in a temporary directory, with a fresh file
// table, for the file handle and block I/O tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "os/files.h"
#include "os/tempdir.h"
#include "os/window.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "lib/core/threads.h"

// Bytes 0, 1, 2, ... wrapping at 251, so any misplaced piece shows.
inline std::string patternbytes(size_t length, size_t from = 0)
{
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((from + i) % 251);
    return s;
}

struct FileTree : ::testing::Test {
    TempDir root;
    std::string inst, cd;
    void SetUp() override
    {
        initthreads();
        inst = root.dir("Install");
        cd = root.dir("Disc");
        root.put("Install/Common/FCDB.DBI", patternbytes(50000));
        root.put("Install/fe/Pack/Layouts/layouts.big", patternbytes(1000, 7));
        root.put("Install/User/Slot01.sav", "saved");
        root.put("Install/Empty.dat", "");
        root.put("Disc/Audio/Stream.DAT", patternbytes(40960, 3));
        os::setinstalldir(inst);
        os::setcddir('D', cd);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
    }
    void TearDown() override
    {
        shutfiletable();
        os::setcddir('D', "");
        os::setinstalldir("");
        libreporterrors = 1;
    }
    std::string host(const std::string& relative) const { return readhostfile((root.path / relative).string()); }
};

// In a death test's child: the fatal report goes to stderr, where the test
// matches it, and the box answers at once.
inline void reporttostderr()
{
    os::setmessageboxhook([](const char* text, const char*, uint32_t) {
        std::fputs(text, stderr);
        return 1;
    });
}
