/*
 * Checks how module and symbol names written for another system reach shared libraries on this
 * one. The first test is pure string work. The second copies a built module into a temporary
 * install directory, then loads, binds, calls and frees it through that directory, so
 * setinstalldir must come before the first load.
 */
#include "os/dylib.h"
#include "os/files.h"
#include "os/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Dylib, NameTranslation)
{
    // Only a leading underscore together with a final @ and digits is stripped, and a name must
    // remain between them: "_@4" stays whole.
    struct Case {
        const char* in;
        const char* undecorated;
    } names[] = {
        {"_KORVEN_about@0", "KORVEN_about"},
        {"_grDrawTriangle@12", "grDrawTriangle"},
        {"KORVEN_about", "KORVEN_about"},
        {"_plain", "_plain"},
        {"_name@", "_name@"},
        {"_name@1x", "_name@1x"},
        {"name@4", "name@4"},
        {"_@4", "_@4"},
    };
    for (const Case& c : names)
        EXPECT_EQ(os::undecoratename(c.in), c.undecorated) << c.in;

    EXPECT_EQ(os::libraryfilename("korven\\korvfx1.dll"), "korven\\korvfx1.so");
    EXPECT_EQ(os::libraryfilename("QZCSND.DLL"), "QZCSND.so");
    EXPECT_EQ(os::libraryfilename("glide2x"), "glide2x.so");
    // A dot in a directory part does not count as an extension.
    EXPECT_EQ(os::libraryfilename("dir.x\\name"), "dir.x\\name.so");
    EXPECT_EQ(os::libraryfilename("module.so"), "module.so");
}

TEST(Dylib, BindsDecoratedNamesInATestModule)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path / "Korven");
    // Mixed case on disk, lower case in the request below, so loading must ignore case.
    std::filesystem::copy_file(VAROVM_TEST_ABOUT_MODULE, dir.path / "Korven" / "AboutTest.so");
    os::setinstalldir(dir.str());

    os::Library* lib = os::loadlibrary("korven\\abouttest.dll");
    ASSERT_NE(lib, nullptr) << os::dyliberror();
    auto about = reinterpret_cast<uint32_t (*)()>(os::bindsymbol(lib, "_KORVEN_about@0"));
    ASSERT_NE(about, nullptr) << os::dyliberror();
    EXPECT_EQ(about(), 104u);
    EXPECT_EQ(os::bindsymbol(lib, "KORVEN_about"), reinterpret_cast<void*>(about));
    EXPECT_EQ(os::bindsymbol(lib, "_KORVEN_missing@4"), nullptr);
    EXPECT_NE(os::dyliberror(), "");
    os::freelibrary(lib);

    EXPECT_EQ(os::loadlibrary("korven\\missing.dll"), nullptr);
    EXPECT_EQ(os::loadlibrary("korven"), nullptr);  // korven.so does not exist; the directory is no library
    dir.put("Korven/Broken.so", "not a library");
    EXPECT_EQ(os::loadlibrary("KORVEN\\BROKEN.DLL"), nullptr);
    os::setinstalldir("");
}

}  // namespace
