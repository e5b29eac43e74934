// The import receipt of the earlier macOS edition: reading, checking, and the
// three commands.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "secret_harness.hpp"
#include "json/strict_json.hpp"
#include "secrets/import_receipt.hpp"
#include "support/nul_json_texts.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// The report shown when no import has run; ImportReport{} serializes to exactly this text, as a
// later test checks.
constexpr const char* kDefaultReport =
    R"({"version":2,"ran":false,"state":"not_started","session":"fresh_sign_in","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})";

// Truncates, so each case fully replaces the previous receipt.
void write_receipt(const std::filesystem::path& dir, const std::string& content) {
  std::ofstream out(dir / secrets::kImportReceiptFile, std::ios::binary | std::ios::trunc);
  out << content;
}

// Folds read_import_receipt's three outcomes into one string: "error" plus its text, "none" when
// there is no file, or the report's JSON.
std::string read_shown(const std::filesystem::path& dir) {
  auto read = secrets::read_import_receipt(dir);
  if (!read) return "error " + read.error();
  if (!*read) return "none";
  return secrets::import_report_json(**read).dump();
}

// Pads a valid receipt with trailing spaces to exactly total bytes; total must be at least 13, the
// length of {"version":2}.
std::string padded(std::size_t total) {
  std::string text = R"({"version":2})";
  return text + std::string(total - text.size(), ' ');
}

TEST(ImportReceipt, ReadingAndChecking) {
  TempDir dir;
  EXPECT_EQ(read_shown(dir.path()), "none");
  struct Case {
    std::string content, expected;
  };
  // Missing fields take defaults and unknown keys are ignored, and 1,048,576 bytes is the largest
  // file accepted. Only version 2 is supported. Duplicate keys, trailing text, a null field,
  // negative numbers and 4294967298 (which would wrap to 2 in 32 bits) are unreadable. An array of
  // exactly nine values in field order also reads.
  const std::vector<Case> cases = {
      {R"({"version":2})",
       R"({"version":2,"ran":false,"state":"","session":"","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})"},
      {padded(1048576),
       R"({"version":2,"ran":false,"state":"","session":"","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})"},
      {padded(1048577), "error Import receipt exceeds its size limit."},
      {"{}", "error Import receipt version is not supported."},
      {R"({"version":1})", "error Import receipt version is not supported."},
      {R"({"version":2,"extra":{"a":[1]},"state":"done"})",
       R"({"version":2,"ran":false,"state":"done","session":"","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})"},
      {R"({"version":2,"state":"a","state":"b"})", "error Import receipt is unreadable."},
      {R"({"version":2} x)", "error Import receipt is unreadable."},
      {R"({"version":2,"ran":null})", "error Import receipt is unreadable."},
      {R"({"version":-2})", "error Import receipt is unreadable."},
      {R"({"version":4294967298})", "error Import receipt is unreadable."},
      {R"({"version":2,"updated_at":-1})", "error Import receipt is unreadable."},
      {R"([2,true,"not_started","fresh_sign_in",5,[],[],[],[]])",
       R"({"version":2,"ran":true,"state":"not_started","session":"fresh_sign_in","updated_at":5,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})"},
      {R"([2,true,"not_started","fresh_sign_in",5,[],[],[]])", "error Import receipt is unreadable."},
  };
  for (const auto& c : cases) {
    // Only the first 60 characters label a case, since the padded ones are over a megabyte long.
    SCOPED_TRACE(c.content.substr(0, 60));
    write_receipt(dir.path(), c.content);
    EXPECT_EQ(read_shown(dir.path()), c.expected);
  }
}

// The receipt is written by another program: a NUL byte anywhere leaves it
// unreadable, even after a whole receipt ({"version":2} NUL garbage).
TEST(ImportReceipt, ANulByteAnywhereIsUnreadable) {
  TempDir dir;
  ASSERT_TRUE(secrets::parse_import_report(kDefaultReport));
  // Each NUL variant must be refused both by the parser directly and through a file read.
  for (const auto& nul : nul_json_texts(kDefaultReport)) {
    const auto read = secrets::parse_import_report(nul.text);
    EXPECT_FALSE(read) << nul.where;
    write_receipt(dir.path(), nul.text);
    EXPECT_EQ(read_shown(dir.path()), "error Import receipt is unreadable.") << nul.where;
  }
}

// Raw bytes, and seeded mutations of a whole receipt: the reader never reads
// more than one JSON document, nor a text that holds a NUL byte.
TEST(ImportReceipt, RawAndMutatedBytesReadOnlyAsOneDocument) {
  // A fixed seed makes the 20,000 rounds the same on every run.
  std::mt19937 random(20261215);
  const std::string receipt = kDefaultReport;
  const auto one_byte = [&] { return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random)); };
  using namespace std::string_literals;
  // The s suffix keeps the trailing NUL in the alphabet, so JSON-like mutations can insert NULs as
  // well.
  const std::string alphabet = "{}[],:\"0123456789-.eEtrufalsn \n\\\0"s;
  std::size_t read_count = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Every fourth round is up to 64 random bytes; the other rounds mutate the default report one
    // to three times.
    if (round % 4 == 0) {  // raw bytes
      text.resize(std::uniform_int_distribution<std::size_t>(0, 64)(random));
      for (auto& byte : text) byte = one_byte();
    } else {  // a receipt with a few bytes changed, inserted, cut or added at its end
      text = receipt;
      // The loop stops early if a cut empties the text, since picking at needs a non-empty string.
      for (int step = std::uniform_int_distribution<int>(1, 3)(random); step > 0 && !text.empty(); --step) {
        const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
        // Odd rounds (1 and 3 mod 4) draw from the JSON-like alphabet, and round 2 mod 4 draws
        // from any byte.
        const auto byte = [&] { return round % 2 ? alphabet[random() % alphabet.size()] : one_byte(); };
        // Case 0 replaces a byte, 1 inserts one before at, 2 cuts the text at at, and 3 appends
        // one to eight bytes.
        switch (random() % 4) {
          case 0: text[at] = byte(); break;
          case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte()); break;
          case 2: text.resize(at); break;
          default:
            for (int added = std::uniform_int_distribution<int>(1, 8)(random); added > 0; --added) text += byte();
            break;
        }
      }
    }
    const auto read = secrets::parse_import_report(text);
    // Only texts the parser accepts are checked: they must hold no NUL and must pass the strict
    // one-document parse.
    if (!read) continue;
    ++read_count;
    EXPECT_EQ(text.find('\0'), std::string::npos) << "read a text holding a NUL byte";
    EXPECT_TRUE(corvane::json::parse_strict(text)) << "read a text that is not one JSON document";
  }
  EXPECT_GT(read_count, 0u) << "no mutation left a readable receipt: the check above checked nothing";
}

TEST(ImportReceipt, WhatCannotBeAReceiptAsksForARetry) {
  const std::string retry = "error The Swift import receipt is unreadable. Retry import to replace it.";
  // A directory or a FIFO at the receipt's path answers the retry message rather than an open
  // failure, and the FIFO read returns instead of blocking.
  TempDir as_directory;
  std::filesystem::create_directory(as_directory.path() / secrets::kImportReceiptFile);
  EXPECT_EQ(read_shown(as_directory.path()), retry);
  TempDir as_fifo;
  ASSERT_EQ(::mkfifo((as_fifo.path() / secrets::kImportReceiptFile).c_str(), 0600), 0);
  EXPECT_EQ(read_shown(as_fifo.path()), retry);
}

// Run as "nobody" in a child: as root every file is readable.
TEST(ImportReceipt, AFileTheUserMayNotReadAsksForARetry) {
  TempDir dir;
  // 0755 on the directory lets an unprivileged reader reach the file, so the refusal comes from
  // the file's own mode alone.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_receipt(dir.path(), R"({"version":2})");
  ASSERT_EQ(::chmod((dir.path() / secrets::kImportReceiptFile).c_str(), 0600), 0);
  // Without root, clearing every permission bit is enough to make the open fail, so no child is
  // needed.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod((dir.path() / secrets::kImportReceiptFile).c_str(), 0), 0);
    EXPECT_EQ(read_shown(dir.path()), "error " + std::string(secrets::kReceiptOpenFailedText));
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Supplementary groups go first, then the gid, then the uid, because once setresuid gives up
    // root the process can no longer change its groups or gid. _exit skips the parent's atexit
    // handlers and stdio flushing. Exit 2 means the drop failed, 1 a wrong result and 0 the
    // expected open failure.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(2);
    }
    const auto read = secrets::read_import_receipt(dir.path());
    ::_exit(!read && read.error() == secrets::kReceiptOpenFailedText ? 0 : 1);
  }
  int status = 0;
  // The parent passes only if the child exited normally with status 0.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ImportReceipt, AHeldImportLockReadsAsRunning) {
  TempDir dir;
  // While the import lock is held the state reads as running whatever the receipt says; other
  // fields still come from the receipt, and with no receipt the default session fresh_sign_in
  // shows.
  auto held = secrets::import_lock().try_lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(read_shown(dir.path()),
            R"({"version":2,"ran":false,"state":"running","session":"fresh_sign_in","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})");
  write_receipt(dir.path(), R"({"version":2,"state":"done","ran":true})");
  EXPECT_EQ(read_shown(dir.path()),
            R"({"version":2,"ran":true,"state":"running","session":"","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})");
  // Releasing the lock lets the receipt's own state show again.
  held->unlock();
  EXPECT_EQ(read_shown(dir.path()),
            R"({"version":2,"ran":true,"state":"done","session":"","updated_at":0,"imported":[],"already_present":[],"skipped":[],"unreadable":[]})");
}

TEST_F(SecretTest, ImportCommandsNeverWriteAReceipt) {
  const auto receipt = data_dir() / secrets::kImportReceiptFile;
  std::error_code ignored;
  std::filesystem::remove(receipt, ignored);
  // With no receipt, status answers null, swift_keychain_import answers the default report and
  // swift_import answers null, and none of them creates the file.
  EXPECT_EQ(shown(call("swift_import_status")), answer(nullptr));
  EXPECT_EQ(shown(call("swift_keychain_import")), answer(json::parse(kDefaultReport)));
  EXPECT_EQ(secrets::import_report_json(secrets::ImportReport{}).dump(), kDefaultReport);
  EXPECT_EQ(shown(call("swift_import")), answer(nullptr));
  EXPECT_FALSE(std::filesystem::exists(receipt));

  // An existing receipt is shown by status, yet swift_keychain_import still answers the default
  // report.
  write_receipt(data_dir(), R"({"version":2,"ran":true})");
  EXPECT_EQ(shown(call("swift_import_status")),
            answer(json::parse(R"({"version":2,"ran":true,"state":"","session":"","updated_at":0,"imported":[],)"
                               R"("already_present":[],"skipped":[],"unreadable":[]})")));
  EXPECT_EQ(shown(call("swift_keychain_import")), answer(json::parse(kDefaultReport)));
  // Removes the written receipt, ignoring the error code if it is already gone.
  std::filesystem::remove(receipt, ignored);
}

}  // namespace
}  // namespace corvane::test
