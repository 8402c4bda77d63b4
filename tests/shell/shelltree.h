// An install tree and a CD tree in a temporary directory, with the file
// table, memory and (optionally) the registry file, for the shell's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/tempdir.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "lib/core/fatal.h"
#include "lib/gfx/display.h"
#include "lib/io/files.h"
#include "lib/io/filetree.h"
#include "lib/core/threads.h"

inline std::string le32bytes(uint32_t v)
{
    std::string s(4, '\0');
    writele32(s.data(), v);
    return s;
}

inline std::string blockbytes(const void* block)
{
    return block ? std::string(static_cast<const char*>(block), getmemsize(block)) : std::string();
}

struct ShellTree : ::testing::Test {
    TempDir root;
    std::string inst, cd;

    void SetUp() override
    {
        static bool once = [] {
            initthreads();
            initmemory(16 * 1024 * 1024);
            return true;
        }();
        (void)once;
        inst = root.dir("Install");
        cd = root.dir("Disc");
        os::setinstalldir(inst);
        os::setcddir('E', cd);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
    }
    void TearDown() override
    {
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        shutfiletable();
        os::setcddir('E', "");
        os::setinstalldir("");
        libreporterrors = 1;
    }

    // The registry file the installer would have written; a null value is left out.
    void writeregistry(const char* language, const char* cddrive)
    {
        os::RegTable table;
        os::regput(table, GAME_REGISTRY_KEY, "Group", os::RegType::dword, os::regdword(3));
        if (language)
            os::regput(table, GAME_REGISTRY_KEY, GAME_REGISTRY_LANGUAGE, os::RegType::string, language);
        if (cddrive)
            os::regput(table, GAME_REGISTRY_KEY, GAME_REGISTRY_CDDRIVE, os::RegType::string, cddrive);
        ASSERT_TRUE(os::regsavefile(os::registryfile(), table));
    }
    // The software display at 640 x 480 x 16, as movies and title screens want it.
    void opendisplay640()
    {
        displaysettings.flags = DISPLAYFLAG_FULLSCREEN | DISPLAYFLAG_BACKSYSTEM | DISPLAYFLAG_SINGLEPAGE;
        displaysettings.pages = 2;
        ASSERT_EQ(initgraphics(640, 480, 16), 1);
    }
    // With "CD Drive" E: the CD is the Disc tree.
    void initwithcd()
    {
        writeregistry("English", "E:\\");
        initpaths();
        ASSERT_STREQ(getcdpath(), "E:");
    }
};
