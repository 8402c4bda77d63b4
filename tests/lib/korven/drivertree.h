// An install tree holding the test drivers under "korven\", and the test
// driver's own controls bound from the same loaded library.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/korven/driver/recording.h"
#include "lib/korven/korven.h"
#include "os/dylib.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "lib/core/threads.h"

struct DriverControls {
    os::Library* library = nullptr;
    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setlockformat)(int) = nullptr;
    void (*refuselock)(int) = nullptr;
    void (*settexturelimit)(int) = nullptr;
    void (*setformat)(int, uint32_t) = nullptr;
    int (*pixel)(int, int, int) = nullptr;
    const HostServiceTable* (*services)() = nullptr;
    const TestDraw* (*draws)(int*) = nullptr;
    const DriverVertex* (*vertices)() = nullptr;
    intptr_t (*state)(int32_t, int*) = nullptr;
    int (*errors)() = nullptr;
    void (*setuniquehandles)(int) = nullptr;
    void (*setis)(int32_t) = nullptr;
    void (*setboardsubtype)(uint32_t) = nullptr;
    void (*setcaps)(uint32_t) = nullptr;

    std::string calls() const { return log ? log() : ""; }
    // The draws so far and the vertices of draw i.
    std::vector<TestDraw> drawlist() const
    {
        int n = 0;
        const TestDraw* d = draws(&n);
        return std::vector<TestDraw>(d, d + n);
    }
    std::vector<DriverVertex> drawvertices(const TestDraw& d) const
    {
        const DriverVertex* v = vertices();
        return std::vector<DriverVertex>(v + d.first, v + d.first + d.count);
    }
    // The last value sent for a key, or `none` when none was.
    intptr_t laststate(int32_t key, intptr_t none = -1) const
    {
        int found = 0;
        const intptr_t value = state(key, &found);
        return found ? value : none;
    }
};

class DriverTree {
public:
    TempDir tree;

    DriverTree()
    {
        for (const char* name : {"korvtest", "korvv103", "korvv105", "korvnoabout", "korvnostate", "korvnoidle"})
            install(name, std::string(name) + ".so");
        os::setinstalldir(tree.str());
    }
    ~DriverTree()
    {
        KORVEN_closedll();
        if (controls.library)
            os::freelibrary(controls.library);
    }

    // Copies a built test driver into the tree as korven/<file>.
    void install(const std::string& driver, const std::string& file)
    {
        tree.dir("korven");
        std::filesystem::copy_file(std::filesystem::path(VAROVM_TEST_DRIVER_DIR) / (driver + ".so"),
                                   tree.path / "korven" / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Binds the controls of a driver in the tree (the loader's copy of it, once loaded).
    DriverControls& control(const char* winname)
    {
        if (!controls.library) {
            controls.library = os::loadlibrary(winname);
            EXPECT_NE(controls.library, nullptr) << os::dyliberror();
            bind(controls.log, "testdriver_log");
            bind(controls.reset, "testdriver_reset");
            bind(controls.setlockformat, "testdriver_setlockformat");
            bind(controls.refuselock, "testdriver_refuselock");
            bind(controls.settexturelimit, "testdriver_settexturelimit");
            bind(controls.setformat, "testdriver_setformat");
            bind(controls.pixel, "testdriver_pixel");
            bind(controls.services, "testdriver_services");
            bind(controls.draws, "testdriver_draws");
            bind(controls.vertices, "testdriver_vertices");
            bind(controls.state, "testdriver_state");
            bind(controls.errors, "testdriver_errors");
            bind(controls.setuniquehandles, "testdriver_setuniquehandles");
            bind(controls.setis, "testdriver_setis");
            bind(controls.setboardsubtype, "testdriver_setboardsubtype");
            bind(controls.setcaps, "testdriver_setcaps");
            if (controls.reset)
                controls.reset();
        }
        return controls;
    }

private:
    DriverControls controls;

    template <class F>
    void bind(F& f, const char* name)
    {
        f = reinterpret_cast<F>(os::bindsymbol(controls.library, name));
        EXPECT_NE(f, nullptr) << name;
    }
};

// True when the log holds these lines in this order (others may come between).
inline bool inorder(const std::string& log, std::initializer_list<std::string> lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line + "\n", at);
        if (found == std::string::npos)
            return false;
        at = found + 1;
    }
    return true;
}

// Threads and memory, as the program has them before it loads a driver.
inline void startlibrary()
{
    initthreads();
    if (!getmemclass(0)) {
        ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    }
}
