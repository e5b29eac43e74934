/*
 * These tests cover the quit path: QuitFixture builds an App over a HeadlessShell, which records
 * the calls made to it, and over a shared AsyncRuntime. The tests drive quit_after_core_stop,
 * stop_core_for_quit, on_loop_exit and exit_app, then check the core_enabled flag and the recorded
 * shell calls. QUITTING is process-wide and is never cleared, so the tests that need it unset run
 * inside death-test child processes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/app_state.hpp"
#include "support/headless_shell.hpp"
#include "shell_logic/quit.hpp"
#include "shell_logic/run_events.hpp"

namespace corvane {
namespace {

struct QuitFixture {
  std::shared_ptr<AsyncRuntime> runtime = std::make_shared<AsyncRuntime>(2, 8);
  std::shared_ptr<HeadlessShell> shell;
  AppHandle app;

  explicit QuitFixture(HeadlessShell::ExitHandler on_exit = {}) {
    shell = std::make_shared<HeadlessShell>(std::move(on_exit));
    app = std::make_shared<App>(shell, runtime);
  }
  // stop_and_join runs in the destructor body, before any member is destroyed, so the runtime is
  // stopped while app and shell still exist.
  ~QuitFixture() { runtime->stop_and_join(); }
};

TEST(Quit, QuittingIsSetOnceAndNeverCleared) {
  // The first result is ignored because an earlier test may already have set the flag; once this
  // call returns, both later swaps must report it set.
  swap_quitting();
  EXPECT_TRUE(swap_quitting());
  EXPECT_TRUE(swap_quitting());
}

TEST(Quit, SequenceStopsTheCoreThenAsksForExitWithTheCode) {
  QuitFixture fixture;
  auto state = build_app_state();
  state->core_enabled = true;
  fixture.app->state().manage(state);

  // block_on drives the quit sequence to completion on the runtime before any checks run.
  block_on(*fixture.runtime, quit_after_core_stop(fixture.app, 0));

  EXPECT_TRUE(swap_quitting()) << "the sequence sets QUITTING";
  EXPECT_FALSE(state->core_enabled) << "the core stop clears the enabled flag";
  auto calls = fixture.shell->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::RequestExit);
  EXPECT_EQ(calls[0].exit_code, 0);
}

TEST(Quit, CoreStopWithoutAppStateReturns) {
  QuitFixture fixture;
  // No app state was managed here, so the stop has nothing to act on and must return without
  // touching the shell.
  block_on(*fixture.runtime, stop_core_for_quit(fixture.app, std::chrono::seconds(QUIT_DEADLINE_SECS)));
  EXPECT_TRUE(fixture.shell->calls().empty());
}

// QUITTING is process-wide, so these run in a fresh process of their own: the
// threadsafe death-test style re-executes the test binary for the statement.
TEST(QuitDeathTest, LoopExitStopsTheCoreOnlyWhenNoQuitRan) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QuitFixture fixture;
        auto state = build_app_state();
        fixture.app->state().manage(state);
        state->core_enabled = true;
        on_loop_exit(fixture.app);  // no quit ran: the core is stopped
        const bool stopped_first = !state->core_enabled;
        state->core_enabled = true;
        on_loop_exit(fixture.app);  // QUITTING is now set: nothing more happens
        const bool left_alone = state->core_enabled;
        const bool no_exit_request = fixture.shell->calls().empty();
        std::_Exit(stopped_first && left_alone && no_exit_request ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeathTest, ExitRequestTheLoopCannotTakeEndsTheProcessWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QuitFixture fixture([](int) { return false; });
        exit_app(fixture.app, 3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace corvane
