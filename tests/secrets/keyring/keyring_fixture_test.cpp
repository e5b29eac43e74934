// The private keyring itself: values persist, stay private to the temporary
// HOME, and a locked collection answers at once instead of waiting for a prompt.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/keyring_fixture.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace {

using corvane::test::KeyringStart;
using corvane::test::PrivateKeyring;

const SecretSchema kFixtureSchema = {
    "com.corvane.test.Fixture",
    SECRET_SCHEMA_NONE,
    {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Stores under the default collection with the name as both label and "name" attribute, and
// returns only whether the call succeeded. The error is cleared and dropped, so a locked keyring
// shows up here as a plain false, which LockedCollectionAnswersAtOnce relies on.
bool store(const char* name, const char* value) {
  GError* error = nullptr;
  // The null after &error is the cancellable argument, and the final nullptr ends the variadic
  // attribute list that libsecret reads as name/value pairs.
  gboolean ok = secret_password_store_sync(&kFixtureSchema, SECRET_COLLECTION_DEFAULT, name, value,
                                           nullptr, &error, "name", name, nullptr);
  g_clear_error(&error);
  return ok != FALSE;
}

// Returns nullopt both when no item matches and when the lookup fails. The tests cannot tell a
// missing value from a refused one, so they only ever expect nullopt after locking.
std::optional<std::string> lookup(const char* name) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(&kFixtureSchema, nullptr, &error, "name", name, nullptr);
  g_clear_error(&error);
  if (found == nullptr) return std::nullopt;
  // The password is copied into a std::string before secret_password_free, so the returned value
  // no longer points into libsecret's buffer.
  std::string value = found;
  secret_password_free(found);
  return value;
}

TEST(PrivateKeyring, RunsInATemporaryHomeOnItsOwnBus) {
  const auto& keyring = PrivateKeyring::current();
  // ASSERT rather than EXPECT because a null address would make the checks below meaningless. The
  // fixture must have pointed the process at a bus of its own before any test runs.
  ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  // HOME must be exactly the fixture's directory, so the daemon's keyring files are written under
  // it.
  EXPECT_EQ(keyring.home().string(), getenv("HOME"));
  // The directory name must carry the "corvane-keyring-" marker, which tells it apart as a
  // fixture-made temporary home.
  EXPECT_NE(keyring.home().string().find("corvane-keyring-"), std::string::npos);
  EXPECT_GT(keyring.daemon_pid(), 0);
}

class PrivateKeyringTest : public testing::Test {
 protected:
  void SetUp() override {
    // reset() is called first and then the proxy is dropped, so the next libsecret call connects
    // to the daemon that reset left running.
    PrivateKeyring::current().reset();
    secret_service_disconnect();  // the shared proxy belonged to the old daemon
  }
};

TEST_F(PrivateKeyringTest, StoredValueIsReadBack) {
  ASSERT_TRUE(store("fixture-value", "hello keyring"));
  EXPECT_EQ(lookup("fixture-value"), "hello keyring");
  // The file under the private HOME proves the item was written to disk and not only held by the
  // daemon.
  EXPECT_TRUE(std::filesystem::exists(PrivateKeyring::current().home() / ".local/share/keyrings/login.keyring"));
}

TEST_F(PrivateKeyringTest, LockedCollectionAnswersAtOnce) {
  // The item is stored while the collection is still unlocked, so the failed lookup below is
  // caused by the lock and not by a missing item.
  ASSERT_TRUE(store("fixture-locked", "value"));
  PrivateKeyring::current().lock_default_collection();
  // libsecret asks for an unlock; with no display the prompt fails at once.
  EXPECT_EQ(lookup("fixture-locked"), std::nullopt);
  // Writing is refused as well as reading, so a locked collection cannot be changed by the store
  // helper.
  EXPECT_FALSE(store("fixture-after-lock", "value"));
}

TEST_F(PrivateKeyringTest, RestartKeepsValuesOnDisk) {
  auto& keyring = PrivateKeyring::current();
  ASSERT_TRUE(store("fixture-persisted", "on disk"));
  // The first pid is kept so the inequality below proves that restart_daemon started a new
  // process.
  const pid_t first = keyring.daemon_pid();

  keyring.restart_daemon(KeyringStart::Locked);
  EXPECT_NE(keyring.daemon_pid(), first);
  // Each restart needs its own disconnect, because the cached proxy still refers to the daemon
  // that was replaced.
  secret_service_disconnect();
  // When the daemon comes back locked, the value on disk does not read back.
  EXPECT_EQ(lookup("fixture-persisted"), std::nullopt);

  keyring.restart_daemon(KeyringStart::Unlocked);
  secret_service_disconnect();
  // The same value reads back after an unlocked restart, so it survived two daemon processes and
  // was not lost by the locked start.
  EXPECT_EQ(lookup("fixture-persisted"), "on disk");
}

// Every process whose environment names a HOME under the given directory.
std::vector<std::string> processes_with_home_under(const std::filesystem::path& dir) {
  // Matches on the substring "HOME=<dir>", so a HOME anywhere below dir, such as
  // dir/corvane-keyring-x, also counts.
  std::vector<std::string> found;
  const std::string needle = "HOME=" + dir.string();
  // Every entry of /proc is tried. Entries that are not process directories, or whose environ
  // cannot be opened, read as empty strings and never match.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    // The file is read whole as bytes because environ separates variables with NUL characters.
    std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    if (env.find(needle) != std::string::npos) found.push_back(entry.path().filename().string());
  }
  return found;
}

TEST(PrivateKeyring, LeavesNoDaemonAndNoFilesBehind) {
  corvane::test::TempDir tmp;
  corvane::test::ProgramOptions options;
  // TMPDIR points the child at an empty directory of its own, so anything the child's fixture
  // leaves behind shows up there.
  options.env["TMPDIR"] = tmp.path().string();
  options.env["CORVANE_TEST_PRIVATE_KEYRING"] = std::nullopt;  // run as a fresh test process
  // Re-runs this same test binary, found through /proc/self/exe, limited to one keyring test.
  const auto result = corvane::test::run_program(
      {std::filesystem::read_symlink("/proc/self/exe").string(),
       "--gtest_filter=PrivateKeyringTest.StoredValueIsReadBack"},
      options);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  // The exit code alone would also be 0 if the filter matched nothing, so the output must report
  // exactly one passed test.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
  // After the child exits, its temporary home must be gone and no daemon may still run with a HOME
  // under it.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_EQ(processes_with_home_under(tmp.path()), std::vector<std::string>{});
}

}  // namespace
