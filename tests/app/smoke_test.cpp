/*
 * Checks that the version constant equals the project's release string.
 */
#include <gtest/gtest.h>

#include "corvane/version.hpp"

TEST(Version, ComesFromTheProject) { EXPECT_STREQ(corvane::kVersion, "0.2.18"); }
