#pragma once
// Paths the test programs need: the source tree, the build tree and its bin/ folder.
// They are compiled into one source file (test_paths.cpp) only, so that the rest
// of the tests compile to the same objects wherever the tree is checked out.
#include <filesystem>

namespace corvane::test {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
std::filesystem::path bin_dir();

}  // namespace corvane::test
