/*
 * Checks the launch detail string, owner-only directory creation, and what `setup_app` leaves
 * behind. After setup, the application handle and `AppState` are set, and the audit, diagnostic
 * and application logs all sit in one `logs` directory under the data directory. A second setup
 * run keeps the first state. Because `setup_app` fills process-wide values, `XDG_DATA_HOME` must
 * be set before `data_dir()` is first read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "app/app_state.hpp"
#include "app/audit_dir.hpp"
#include "app/events.hpp"
#include "support/headless_shell.hpp"
#include "app/paths.hpp"
#include "shell_logic/setup.hpp"
#include "diag/diagnostic_log.hpp"
#include "log/file_logger.hpp"
#include "log/log.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The separator is U+00B7 (middle dot), so the comparison pins its UTF-8 bytes as well as the text
// around it.
TEST(LaunchDetail, NamesVersionAndPlatform) { EXPECT_EQ(launch_detail(), "corvane 0.2.18 \u00b7 linux x86_64"); }

TEST(PrivateDirectories, CreatesEveryMissingParentOwnerOnly) {
  test::TempDir temp;
  const auto target = temp.path() / "a" / "b" / "logs";
  // Three levels are missing under the temporary directory, so the call must create every parent,
  // not only the leaf.
  EXPECT_TRUE(create_private_directories(target));
  for (const auto& dir : {temp.path() / "a", temp.path() / "a" / "b", target}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0) << dir;
    // Masking with 0777 drops the file-type bits, so 0700 means owner read, write and execute and
    // nothing for group or others, checked at each of the three levels.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_TRUE(create_private_directories(target)) << "an existing directory is fine";

  // A file in the way: the directory cannot be made, and nothing fails loudly.
  std::FILE* blocker = std::fopen((temp.path() / "file").c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  // The would-be parent is a regular file, so creation answers false instead of throwing or
  // aborting.
  EXPECT_FALSE(create_private_directories(temp.path() / "file" / "logs"));
}

// setup_app fills process-wide cells, so this runs once per process (ctest
// gives every test case a process of its own).
TEST(SetupApp, BuildsTheStateAndPointsEveryLogAtTheDataDirectory) {
  if (app_handle()) GTEST_SKIP() << "the application handle was already set in this process";
  test::TempDir temp;
  ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  const fs::path logs_dir = data_dir() / "logs";
  ASSERT_TRUE(logs_dir.string().starts_with(temp.path().string()))
      << "the data directory was decided before this test set its base";

  auto runtime = std::make_shared<AsyncRuntime>(2, 8);
  auto app = std::make_shared<App>(std::make_shared<HeadlessShell>(), runtime);
  ASSERT_TRUE(setup_app(app));

  EXPECT_EQ(app_handle(), app);
  auto state = app->state().get<AppState>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(fs::is_directory(logs_dir));
  EXPECT_EQ(audit_log_dir(), logs_dir);
  EXPECT_EQ(diag::diagnostic_log_path(), logs_dir / "app-events.log");
  EXPECT_EQ(log::app_log_dir(), logs_dir);
  EXPECT_EQ(log::max_level(), log::Level::Info);
  auto ring = diag::diagnostic_ring_snapshot();
  // Setup leaves exactly one ring entry, the launch record; only its suffix is compared, so
  // whatever precedes " core app.launch " in the entry is not pinned.
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_TRUE(ring.front().ends_with(" core app.launch " + launch_detail())) << ring.front();

  // A second run keeps the first state and every write-once value.
  auto second = std::make_shared<App>(std::make_shared<HeadlessShell>(), runtime);
  // The first state is placed in the second App before setup, which shows that `setup_app` reuses
  // an existing `AppState` rather than building a new one.
  second->state().manage(state);
  ASSERT_TRUE(setup_app(second));
  EXPECT_EQ(second->state().get<AppState>(), state);
  EXPECT_EQ(audit_log_dir(), logs_dir);

  log::info(log::kTarget, "setup test record");
  // `app.log` is read only after the runtime is stopped and joined, so any work the runtime still
  // holds has finished first.
  runtime->stop_and_join();
  EXPECT_NE(test::read_file(logs_dir / "app.log").find("INFO [corvane] setup test record"), std::string::npos);
}

}  // namespace
}  // namespace corvane
