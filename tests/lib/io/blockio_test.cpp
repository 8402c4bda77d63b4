/*
 * Reads a file through the block calls and checks that data comes in whole blocks until the end,
 * that seeks stay within the file, and that a failure either returns 0 or ends the process with a
 * report. Data goes from a temporary tree through an open handle into the caller's buffer. The
 * remaining tests cover paths built from the current directory and the report texts, which for
 * opens and reads depend on libreporterrors.
 */
#include "lib/core/fatal.h"
#include "lib/io/blockio.h"
#include "lib/io/filetree.h"

#include <cstring>
#include <string>

namespace {

using BlockIo = FileTree;

TEST_F(BlockIo, ReadsWholeBlocksUntilTheEnd)
{
    // 2.5 blocks of 16384 bytes.
    std::string data = patternbytes(FILEBLOCK_DEFAULT * 5 / 2);
    root.put("Disc/Audio/Music.STR", data);
    FileHandle h = 0;
    int32_t start = 5, size = 0;
    uint32_t block = 0;
    // The starting values of start, size and block all differ from the right answers, so the
    // checks below show that the call filled them in.
    ASSERT_EQ(openblockhandle("D:\\AUDIO\\music.str", &h, &start, &size, &block), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(size, static_cast<int32_t>(data.size()));
    EXPECT_EQ(block, FILEBLOCK_DEFAULT);

    std::string dest(FILEBLOCK_DEFAULT * 4, '\0');
    ASSERT_EQ(readblockhandlea(h, dest.data(), 1), static_cast<int32_t>(block));
    EXPECT_EQ(dest.substr(0, block), data.substr(0, block));
    // Four blocks asked with one and a half left: the one and a half come.
    ASSERT_EQ(readblockhandlea(h, dest.data(), 4), static_cast<int32_t>(block * 3 / 2));
    EXPECT_EQ(dest.substr(0, block * 3 / 2), data.substr(block));
    EXPECT_EQ(tellfile(h), size);
    EXPECT_EQ(readblockhandlea(h, dest.data(), 1), 0);

    EXPECT_EQ(seekblockhandlea(h, 100), 100);
    EXPECT_EQ(seekblockhandlea(h, size + 5000), size);  // past the end: the size
    EXPECT_EQ(seekblockhandlea(h, -7), 0);
    // A count whose bytes pass 32 bits reads to the end rather than wrapping.
    std::string all(data.size(), '\0');
    // The buffer needs room only for what is left, here all 40960 bytes after the seek to 0.
    EXPECT_EQ(readblockhandlea(h, all.data(), INT32_MAX), size);
    EXPECT_EQ(all, data);
    EXPECT_EQ(readblockhandlea(h, all.data(), -1), 0);
    EXPECT_EQ(closeblockhandle(h), 1);
    EXPECT_EQ(closeblockhandle(h), 0);
}

TEST_F(BlockIo, QuietFailures)
{
    // With reports on, a failed open or read ends the process, as the Reports test shows; here
    // both must return.
    libreporterrors = 0;
    FileHandle h = 9;
    EXPECT_EQ(openblockhandle("audio\\missing.str", &h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(h, 0);
    char buffer[16];
    EXPECT_EQ(readblockhandlea(-3, buffer, 1), 0);
}

TEST_F(BlockIo, CurrentPath)
{
    char buffer[32];
    ASSERT_EQ(makecurrentpath(buffer, "x.dat", sizeof buffer), 1);
    EXPECT_STREQ(buffer, "C:\\x.dat");  // the name is appended as it is
    ASSERT_EQ(setdirectory("user"), 1);
    ASSERT_EQ(makecurrentpath(buffer, "x.dat", 13), 1);  // "C:\user" + "x.dat" + terminator
    EXPECT_STREQ(buffer, "C:\\userx.dat");
    std::strcpy(buffer, "unchanged");
    // One byte short of the 13 needed, so the call fails and leaves the old text in place.
    EXPECT_EQ(makecurrentpath(buffer, "x.dat", 12), 0);
    EXPECT_STREQ(buffer, "unchanged");
}

struct BlockIoDeath : FileTree {
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FileTree::SetUp();
    }
};

TEST_F(BlockIoDeath, Reports)
{
    FileHandle h;
    char buffer[16];
    // The comma expression runs in the child process, so reports are turned to stderr there before
    // the failing call.
    EXPECT_EXIT((reporttostderr(), openblockhandle("audio\\missing.str", &h, nullptr, nullptr, nullptr)),
                ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "openblockhandle - OPEN FAILED ON 'audio\\\\missing.str'\nFILE win\\\\blockio LINE [0-9]+\n");
    EXPECT_EXIT((reporttostderr(), readblockhandlea(-3, buffer, 1)), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "readblockhandlea - INFO FAILED\n");
    // A failed seek reports whatever libreporterrors says.
    EXPECT_EXIT((reporttostderr(), libreporterrors = 0, seekblockhandlea(-3, 0)), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "seekblockhandlea - SEEK FAILED\n");
    EXPECT_EXIT((reporttostderr(), blockhandlefile()), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "blockhandlefile - NOT CURRENTLY SUPPORTED\n");
}

}  // namespace
