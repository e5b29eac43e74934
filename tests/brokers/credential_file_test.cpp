// Reading a credential file the user picked: the size bound at 64 KB, what is
// not a regular file refused without a wait, the byte-order mark dropped and
// every JSON value handed on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "brokers/credential_file.hpp"
#include "support/temp_dir.hpp"

namespace corvane::brokers {
namespace {

namespace fs = std::filesystem;

// Flattens the reader's result into one string, either the value's compact dump or "error: " plus
// the message, so each case below needs only one equality.
std::string read_text(const fs::path& path) {
  const auto read = read_credential_file(path);
  return read ? read->dump() : "error: " + read.error();
}

TEST(CredentialFile, ReadsSmallJsonFilesAndRefusesEverythingElseWithItsText) {
  test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  // {"api_key":"<pad>"} of exactly n bytes.
  auto sized = [&](const std::string& name, std::size_t bytes) {
    // The frame is the JSON with an empty value, 14 bytes, so sized("max.json", 65536) pads with
    // 65522 'k' bytes to reach exactly 65536; a size under 14 would wrap the unsigned subtraction.
    const std::string frame = R"({"api_key":""})";
    return write(name, R"({"api_key":")" + std::string(bytes - frame.size(), 'k') + R"("})");
  };
  ::mkfifo((dir.path() / "fifo").c_str(), 0600);
  fs::create_directory(dir.path() / "folder");
  // The link's target holds its own distinct value, so the matching text shows the contents behind
  // the link were read.
  fs::create_symlink(write("target.json", R"({"api_key":"linked"})"), dir.path() / "link.json");

  // Each case is a label for failure output, the path to read and the expected text; the directory
  // and the fifo get the same message as an oversized file, and "two marks" shows only one leading
  // mark is dropped.
  const std::vector<std::tuple<std::string, fs::path, std::string>> cases = {
      {"object", write("a.json", R"({"api_key":"k","api_secret":"s"})"), R"({"api_key":"k","api_secret":"s"})"},
      {"byte-order mark", write("bom.json", "\xEF\xBB\xBF{\"api_key\":\"k\"}"), R"({"api_key":"k"})"},
      {"array passes here", write("array.json", "[]"), "[]"},
      {"empty object passes here", write("empty.json", "{}"), "{}"},
      {"a link is followed", dir.path() / "link.json", R"({"api_key":"linked"})"},
      {"65536 bytes", sized("max.json", 65536), ""},
      {"65537 bytes", sized("over.json", 65537), "error: Credential files must be smaller than 64 KB."},
      {"directory", dir.path() / "folder", "error: Credential files must be smaller than 64 KB."},
      {"fifo", dir.path() / "fifo", "error: Credential files must be smaller than 64 KB."},
      {"missing", dir.path() / "missing.json", "error: Could not read the selected file."},
      {"relative", fs::path("a.json"), "error: Choose a local credential file."},
      {"not JSON", write("bad.json", "api_key=k"), "error: The selected file is not valid credential JSON."},
      {"only a mark", write("mark.json", "\xEF\xBB\xBF"), "error: The selected file is not valid credential JSON."},
      {"two marks", write("marks.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}"), "error: The selected file is not valid credential JSON."},
  };
  for (const auto& [name, path, expected] : cases) {
    const auto text = read_text(path);
    // An empty expectation marks the 65536-byte file at the bound: its compact dump equals the
    // file byte for byte, so a matching prefix and length show it was accepted whole.
    if (expected.empty()) {
      EXPECT_EQ(text.substr(0, 12), R"({"api_key":")") << name;
      EXPECT_EQ(text.size(), 65536u) << name;
    } else {
      EXPECT_EQ(text, expected) << name;
    }
  }
}

}  // namespace
}  // namespace corvane::brokers
