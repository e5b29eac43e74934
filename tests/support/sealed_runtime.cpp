#include "support/sealed_runtime.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>

#include "support/test_paths.hpp"

namespace corvane::test {

namespace fs = std::filesystem;

fs::path built_runtime_dir() { return bin_dir() / "runtime"; }

void copy_built_runtime(const fs::path& destination) {
  fs::copy(built_runtime_dir(), destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

bool seal_runtime(const fs::path& runtime_dir) {
  const auto command = "'" + (bin_dir() / "corvane-seal").string() + "' '" + runtime_dir.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

std::string sha256_file_hex(const fs::path& path) {
  const auto bytes = read_file(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(hex[digest[i] >> 4]);
    text.push_back(hex[digest[i] & 0xF]);
  }
  return text;
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace corvane::test
