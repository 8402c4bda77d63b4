/*
 * Sets, reads and clears one variable through the os calls, then tries names that cannot be
 * variables.
 */
#include "os/environment.h"

#include <gtest/gtest.h>

#include <string>

TEST(Environment, SetReadAndClearAVariable)
{
    ASSERT_TRUE(os::setenvironment("VAROVM_ENVTEST", "0.900000"));
    ASSERT_NE(os::getenvironment("VAROVM_ENVTEST"), nullptr);
    EXPECT_EQ(std::string(os::getenvironment("VAROVM_ENVTEST")), "0.900000");
    // An empty value still counts as set: reading gives "" here and null only after the clear.
    ASSERT_TRUE(os::setenvironment("VAROVM_ENVTEST", ""));
    EXPECT_EQ(std::string(os::getenvironment("VAROVM_ENVTEST")), "");
    EXPECT_TRUE(os::clearenvironment("VAROVM_ENVTEST"));
    EXPECT_EQ(os::getenvironment("VAROVM_ENVTEST"), nullptr);
}

TEST(Environment, BadNamesAreRefused)
{
    // An equals sign would end the name early in a NAME=value entry.
    for (const char* name : {"", "A=B"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(os::setenvironment(name, "1"));
        EXPECT_EQ(os::getenvironment(name), nullptr);
        EXPECT_FALSE(os::clearenvironment(name));
    }
    EXPECT_FALSE(os::setenvironment(nullptr, "1"));
}
