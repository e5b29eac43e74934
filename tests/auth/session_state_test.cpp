// What auth_state answers for each disk and vault state, read afresh by each
// new host state, and what the lock state caches.
#include <sys/stat.h>

#include <functional>

#include "account_harness.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_state.hpp"

namespace corvane::test {
namespace {

using auth::kLockedNotice;
using auth::kUnverifiableNotice;

// Creates the parent directories first because std::ofstream does not create missing directories
// and would fail without reporting it, then writes auth::kMarkerContent as a regular file.
void write_marker_file(const std::filesystem::path& marker) {
  std::filesystem::create_directories(marker.parent_path());
  std::ofstream(marker) << auth::kMarkerContent;
}

// The answer is checked twice: as the JSON built straight from the host's state, and as the
// dispatcher returns it for auth_state.
TEST_F(AccountTest, FreshInstallAnswersNoSessionInTheFixedMemberOrder) {
  AccountApp a(stub.base());
  EXPECT_EQ(auth::session_state_json(auth::session_state(a.host())).dump(),
            R"({"session":"none","signout_pending":false,"notice":null})");
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", false, std::nullopt)));
  // The stub records every request it receives, so an empty list shows that answering auth_state
  // never touched the network.
  EXPECT_TRUE(stub.requests().empty()) << "auth_state is local";
  // The answer keeps its members in their written order on its way to the page.
  const auto fresh = a.call("auth_state");
  ASSERT_TRUE(fresh);
  // The expected text is not in alphabetical key order ("notice" would sort first), so it only
  // matches if the members keep their insertion order through serialization.
  EXPECT_EQ(fresh->dump(), R"({"session":"none","signout_pending":false,"notice":null})");
}

// Each check builds a new AccountApp because the host state reads the vault only when it is
// created. An empty stored token counts as no session; a non-empty one is "retry" because nothing
// has verified it yet.
TEST_F(AccountTest, StoredTokensAnswerRetryUntilVerifiedAndAnEmptyTokenIsNone) {
  seed_session("");
  EXPECT_EQ(shown(AccountApp(stub.base()).call("auth_state")), answer(state_json("none", false, std::nullopt)));
  seed_session("tok-1");
  EXPECT_EQ(shown(AccountApp(stub.base()).call("auth_state")), answer(state_json("retry", false, std::nullopt)));
}

TEST_F(AccountTest, LockStateTableReadByTheNextAuthState) {
  const auto pending = auth::account_cleanup_marker_path();
  struct Row {
    const char* name;
    std::function<void()> arrange;
    nlohmann::json expected;
  };
  // Both expected answers are shared by several rows: a lock reports no session, a pending
  // sign-out and the locked notice, while an unknown state reports "retry" with the unverifiable
  // notice.
  const nlohmann::json locked = state_json("none", true, kLockedNotice);
  const nlohmann::json unknown = state_json("retry", false, kUnverifiableNotice);
  const std::vector<Row> rows = {
      {"pending marker as a regular file", [&] { write_marker_file(pending); }, locked},
      {"token-required marker", [&] { write_marker_file(auth::token_required_marker_path()); }, locked},
      {"pending marker as a directory", [&] { std::filesystem::create_directories(pending); }, unknown},
      {"pending marker as a symbolic link",
       [&] {
         std::filesystem::create_directories(pending.parent_path());
         std::filesystem::create_symlink("elsewhere", pending);
       },
       unknown},
      {"pending marker as a FIFO",
       [&] {
         std::filesystem::create_directories(pending.parent_path());
         // Unlike the directory and the symbolic link rows, a FIFO at the marker path is expected
         // to lock.
         ASSERT_EQ(::mkfifo(pending.c_str(), 0600), 0);
       },
       locked},
      {"AUTH_SIGNOUT_PENDING of any value", [] { ASSERT_TRUE(auth::set_app_secret("AUTH_SIGNOUT_PENDING", "0")); },
       locked},
      {"store locked, marker present (present wins)",
       [&] {
         write_marker_file(pending);
         // With the default collection locked, the token cannot be read, so the session reads as
         // "expired" while the marker still locks.
         PrivateKeyring::current().lock_default_collection();
       },
       state_json("expired", true, kLockedNotice)},  // an unreadable token maps the notice's status
      {"store locked, nothing present", [] { PrivateKeyring::current().lock_default_collection(); }, unknown},
  };
  for (const auto& row : rows) {
    // SetUp() runs again before each row so that no marker, secret or keyring lock from an earlier
    // row is still in place.
    SetUp();
    row.arrange();
    // A new AccountApp for each row makes the host read the arranged state afresh.
    AccountApp a(stub.base());
    EXPECT_EQ(shown(a.call("auth_state")), answer(row.expected)) << row.name;
  }
}

// An unknown result is read again on every call. A lock found once is kept by that host for the
// rest of the process.
TEST_F(AccountTest, UnknownIsNeverCachedAndLockedIs) {
  const auto pending = auth::account_cleanup_marker_path();
  std::filesystem::create_directories(pending);
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("retry", false, kUnverifiableNotice)));
  // After the directory is removed, the same host reports the lock as clear, yet it keeps the
  // unverifiable notice from the previous check.
  std::filesystem::remove(pending);
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", false, kUnverifiableNotice)))
      << "the lock is clear now; the notice of the last check stays until a verification";

  // A lock once found stays for the process, whatever happens on disk.
  write_marker_file(pending);
  // A second app is needed, because host a has already cached its clear lock state and would not
  // look at the new marker.
  AccountApp b(stub.base());
  EXPECT_EQ(shown(b.call("auth_state")), answer(state_json("none", true, kLockedNotice)));
  std::filesystem::remove(pending);
  // Removing the marker does not change b's answer, since b keeps the lock it found.
  EXPECT_EQ(shown(b.call("auth_state")), answer(state_json("none", true, kLockedNotice)));
}

// The summary is returned only while the host's signed_out flag is false. exchange(true) closes
// the gate, and the same call then returns null.
TEST_F(AccountTest, AccountSummaryNeedsTheCoreSessionGate) {
  seed_session("tok-1", "me@example.test", "email", "1700000001");
  AccountApp a(stub.base());
  EXPECT_EQ(auth::read_account_summary(a.app()),
            nlohmann::json({{"connected_since", "1700000001"}, {"email", "me@example.test"}, {"provider", "email"}}));
  a.host().signed_out.exchange(true);
  EXPECT_EQ(auth::read_account_summary(a.app()), nullptr);
}

}  // namespace
}  // namespace corvane::test
