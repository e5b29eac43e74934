#pragma once
// Copies of the runtime that the build laid out beside the test binaries, and
// runtimes resealed with the build's seal tool, for tests of the seal check.
#include <filesystem>
#include <functional>
#include <string>

#include "support/child_process.hpp"  // read_file

namespace corvane::test {

// bin/runtime: the sealed runtime whose digest the host carries.
std::filesystem::path built_runtime_dir();

// Copies the built runtime to `destination` (links copied as links).
void copy_built_runtime(const std::filesystem::path& destination);

// Runs corvane-seal on `runtime_dir`; false when the tool refused the runtime.
bool seal_runtime(const std::filesystem::path& runtime_dir);

// Lower-case hex SHA-256 of a file's bytes.
std::string sha256_file_hex(const std::filesystem::path& path);

void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane::test
