// savetool as a maintainer uses it: a sample slot it writes passes its own
// check, a damaged copy is refused with a reason, and an options file the
// game writes is accepted.
#ifdef VAROVM_SAVETOOL
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "os/tempdir.h"

namespace savetooltest {

// The tool's output and exit status.
std::pair<std::string, int> run(const std::string& arguments)
{
    const std::string command = std::string(VAROVM_SAVETOOL) + " " + arguments + " 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    const int status = p ? pclose(p) : -1;
    return {out, status};
}

TEST(SaveTool, ChecksTheSampleSlotAndRefusesADamagedOne)
{
    TempDir dir;
    const std::string slot = dir.str() + "/SLOT00.SAV";
    ASSERT_EQ(run("sample-slot " + slot + " " VAROVM_SOURCE_DIR "/data/db/fcdb.txt").second, 0);
    EXPECT_EQ(run("check " + slot), std::make_pair(std::string("ok slot\n"), 0));
    std::string bytes = readhostfile(slot);
    bytes.resize(bytes.size() - 1);
    const std::string cut = dir.put("SLOT01.SAV", bytes);
    const auto [out, status] = run("check " + cut);
    EXPECT_EQ(out, "refused: the sizes disagree with the file\n");
    EXPECT_NE(status, 0);
}

TEST(SaveTool, ChecksOptionsFiles)
{
    TempDir dir;
    std::string record(96, '\0');
    record.replace(0, 8, "ORAVORAV");
    record[34] = 1;
    const std::string good = dir.put("options.sav", record);
    EXPECT_EQ(run("check " + good), std::make_pair(std::string("ok options\n"), 0));
    record[35] = 8;
    const std::string bad = dir.put("bad.sav", record);
    EXPECT_EQ(run("check " + bad).first, "refused: language\n");
}

}  // namespace savetooltest
#endif
