// The pending Zerodha cleanup as logins and the runtime configuration see it:
// the marker file (by its own metadata) or the flag in the vault, either one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "brokers/zerodha_cleanup_guard.hpp"
#include "secrets/memory_vault.hpp"
#include "secrets/zerodha_cleanup_check.hpp"
#include "support/temp_dir.hpp"

namespace corvane::brokers {
namespace {

// The refusal given while a Zerodha cleanup is pending, whether the marker, the flag or both
// caused it.
constexpr std::string_view kRefusal = "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.";

// Flattens the void outcome to "ok" or its error so each case compares one string.
std::string answer_of(const std::expected<void, std::string>& outcome) { return outcome ? "ok" : outcome.error(); }

// A regular file or a FIFO at the marker path refuses, so a FIFO counts without its contents
// deciding anything. A directory or a symlink gives its own error, and the symlink's target does
// not even exist. Any flag value refuses, including "0". With no data directory only the flag is
// consulted.
TEST(ZerodhaCleanupGuard, MarkerOrFlagRefusesAndABrokenMarkerAnswersItsText) {
  enum class Marker { None, File, Fifo, Directory, Link };
  struct Case {
    const char* name;
    Marker marker;
    std::optional<std::string> flag;
    bool with_directory;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing", Marker::None, std::nullopt, true, "ok"},
      {"marker file", Marker::File, std::nullopt, true, std::string(kRefusal)},
      {"marker as a FIFO", Marker::Fifo, std::nullopt, true, std::string(kRefusal)},
      {"flag 1", Marker::None, "1", true, std::string(kRefusal)},
      {"flag of any value", Marker::None, "0", true, std::string(kRefusal)},
      {"both", Marker::File, "1", true, std::string(kRefusal)},
      {"directory at the marker path", Marker::Directory, std::nullopt, true,
       "Account cleanup marker is not a regular file."},
      {"link at the marker path", Marker::Link, std::nullopt, true, "Account cleanup marker is not a regular file."},
      {"no data directory: the marker is not looked at", Marker::File, std::nullopt, false, "ok"},
      {"no data directory: the flag counts", Marker::None, "1", false, std::string(kRefusal)},
  };
  for (const auto& c : cases) {
    test::MemoryVault vault;
    test::TempDir data;
    const auto marker = data.path() / ".zerodha-cleanup-pending";
    switch (c.marker) {
      case Marker::None: break;
      // The file content matches the header the product writes, but the FIFO case shows the check
      // does not depend on it.
      case Marker::File: std::ofstream(marker) << "account-cleanup-pending-v1\n"; break;
      case Marker::Fifo: ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); break;
      case Marker::Directory: std::filesystem::create_directory(marker); break;
      case Marker::Link: std::filesystem::create_symlink(data.path() / "elsewhere", marker); break;
    }
    if (c.flag) vault.put("app/AUTH_ZERODHA_RETIRE_PENDING", *c.flag);
    // A missing data directory is passed as nullopt, so the marker that is on disk in that case
    // must be ignored.
    const auto directory = c.with_directory ? std::optional(data.path()) : std::nullopt;
    EXPECT_EQ(answer_of(check_no_zerodha_cleanup(directory)), c.expected) << c.name;
  }
}

// Even with the marker present, the vault flag is still read, and a locked vault turns the whole
// check into an error rather than a plain "pending".
TEST(ZerodhaCleanupGuard, AFlagThatCannotBeReadIsTheVaultsText) {
  test::MemoryVault vault;
  vault.memory().set_locked(true);
  test::TempDir data;
  std::ofstream(data.path() / ".zerodha-cleanup-pending") << "account-cleanup-pending-v1\n";
  const auto pending = secrets::zerodha_cleanup_pending(data.path());
  ASSERT_FALSE(pending) << "read even when the marker is there";
  EXPECT_FALSE(pending.error().empty());
}

}  // namespace
}  // namespace corvane::brokers
