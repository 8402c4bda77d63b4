// Where a test leaves a file for whoever looks into its failure: in the
// temporary directory under a name of this process's own, so that two test
// programs running at once never write over each other's.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string scratchfile(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("varovm-" + std::to_string(::getpid()) + "-" + name)).string();
}
