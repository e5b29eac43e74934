/*
 * Answers the source tree, the build tree and its bin folder from macros defined at compile time.
 */
#include "support/test_paths.hpp"

namespace corvane::test {

std::filesystem::path source_dir() { return CORVANE_SOURCE_DIR; }
std::filesystem::path binary_dir() { return CORVANE_BINARY_DIR; }
std::filesystem::path bin_dir() { return std::filesystem::path(CORVANE_BINARY_DIR) / "bin"; }

}  // namespace corvane::test
