// corvane-seal: writes <runtime>/runtime-seal.json, listing every file of the runtime
// with its SHA-256 and every symbolic link with its stored target. It refuses what
// the host's verifier refuses, so a runtime that could never start fails here:
// names that are not UTF-8 or hold "\", FIFOs, devices, sockets and absolute links.
// The output is compact with keys in ascending byte order, identical from run to run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "text/utf8.hpp"

namespace fs = std::filesystem;

namespace {

// Each refusal is thrown as this type and caught in main, which prints it and exits with 1. A
// refusal during the walk therefore abandons the whole seal before any output file is opened.
struct Refusal {
  std::string message;
};

bool valid_utf8(const std::string& text) { return corvane::text::is_valid_utf8(text); }

std::string sha256_file(const fs::path& path) {
  // O_NOFOLLOW makes the open fail if the entry has become a symbolic link since the walk saw it,
  // and O_NONBLOCK keeps a FIFO swapped in from blocking the open; the fstat check below then
  // refuses anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Refusal{"cannot open " + path.string()};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Refusal{"not a regular file: " + path.string()};
  }
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::string buffer(65536, '\0');
  while (true) {
    const auto n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      EVP_MD_CTX_free(context);
      ::close(fd);
      throw Refusal{"cannot read " + path.string()};
    }
    if (n == 0) break;
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  ::close(fd);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  // The result is two lower-case hex digits per digest byte, high nibble first: byte 0xA7 gives
  // "a7", and SHA-256's 32 bytes give 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(hex[digest[i] >> 4]);
    text.push_back(hex[digest[i] & 0xF]);
  }
  return text;
}

// Walks depth first. The key is the path relative to the root, joined with "/", e.g. "lib/x.so".
// The JSON object keeps its keys sorted, so the output does not depend on the order in which the
// directory lists its entries.
void walk(const fs::path& root, const fs::path& directory, const std::string& prefix, nlohmann::json& files) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const std::string key = prefix.empty() ? name : prefix + "/" + name;
    if (!valid_utf8(name)) throw Refusal{"name is not UTF-8 text: " + entry.path().string()};
    if (name.find('\\') != std::string::npos) throw Refusal{"name holds a backslash: " + key};
    // Only the seal at the root is skipped, and only after its name has passed the checks above; a
    // file with that name in a subdirectory is sealed like any other.
    if (key == "runtime-seal.json") continue;
    // symlink_status does not follow links, so a link to a directory is recorded as a link and is
    // never walked into.
    const auto status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      const std::string target = fs::read_symlink(entry.path()).string();
      if (!valid_utf8(target)) throw Refusal{"link target is not UTF-8 text: " + key};
      if (target.starts_with("/")) throw Refusal{"link target is absolute: " + key};
      files[key] = {{"kind", "symlink"}, {"target", target}};
    } else if (fs::is_directory(status)) {
      walk(root, entry.path(), key, files);
    } else if (fs::is_regular_file(status)) {
      files[key] = {{"kind", "file"}, {"sha256", sha256_file(entry.path())}};
    } else {
      throw Refusal{"not a file, directory or link: " + key};
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A first character of '-' is taken as an option and refused with the usage text and exit code
  // 2, which is distinct from a refusal's 1.
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: corvane-seal <runtime-directory>\n";
    return 2;
  }
  const fs::path root = argv[1];
  try {
    nlohmann::json files = nlohmann::json::object();
    walk(root, root, "", files);
    // Empty means the walk found no files and no links, e.g. a runtime made only of empty
    // directories.
    if (files.empty()) throw Refusal{"the runtime holds no files"};
    const nlohmann::json seal = {{"files", files}, {"version", 1}};
    // The seal is opened only after a successful walk, and trunc replaces any earlier seal whole.
    std::ofstream out(root / "runtime-seal.json", std::ios::binary | std::ios::trunc);
    out << seal.dump();
    // flush returns the stream, whose state also records a failed open, because writing to an
    // unopened stream sets its fail bit.
    if (!out.flush()) throw Refusal{"cannot write the seal"};
  } catch (const Refusal& refusal) {
    std::cerr << "corvane-seal: " << refusal.message << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << "corvane-seal: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
