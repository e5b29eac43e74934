/*
 * Helpers around the runtime directory beside the test binaries: copying it, resealing it with the
 * corvane-seal tool, hashing files and writing them.
 */
#include "support/sealed_runtime.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "crypto/sha256.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {

namespace fs = std::filesystem;

fs::path built_runtime_dir() { return bin_dir() / "runtime"; }

void copy_built_runtime(const fs::path& destination) {
  fs::copy(built_runtime_dir(), destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

bool seal_runtime(const fs::path& runtime_dir) {
  // Paths are wrapped in single quotes for the shell and stderr is discarded. Only exit status 0
  // counts as sealed.
  const auto command = "'" + (bin_dir() / "corvane-seal").string() + "' '" + runtime_dir.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

std::string sha256_file_hex(const fs::path& path) { return crypto::sha256_hex(read_file(path)); }

void write_file(const fs::path& path, std::string_view bytes) {
  // Missing parent directories are created and the file is truncated. A failed open or write
  // throws.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}


}  // namespace corvane::test
