#pragma once
// Paths the test programs need: the source tree, the build tree and its bin/ folder.
#include <filesystem>

namespace corvane::test {

inline std::filesystem::path source_dir() { return CORVANE_SOURCE_DIR; }
inline std::filesystem::path binary_dir() { return CORVANE_BINARY_DIR; }
inline std::filesystem::path bin_dir() { return std::filesystem::path(CORVANE_BINARY_DIR) / "bin"; }

}  // namespace corvane::test
