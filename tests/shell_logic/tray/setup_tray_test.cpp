// Start-up's part of the tray: the menu, the records and the icon, and a program
// that runs on without a tray host.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/events.hpp"
#include "support/headless_shell.hpp"
#include "app/paths.hpp"
#include "shell_logic/setup.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "support/command_harness.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

// setup_app fills process-wide cells; ctest runs each case in a process of its own.
TEST(SetupTray, WithoutATrayHostTheProgramRunsOnAndTheMirrorStillWorks) {
  // setup_app sets the application handle for the whole process. A process where it is already set
  // cannot run this case, so the case skips.
  if (app_handle()) GTEST_SKIP() << "the application handle was already set in this process";
  // XDG_DATA_HOME points at the temporary directory before setup, so data_dir(), and with it the
  // log read below, resolve inside it.
  test::TempDir temp;
  ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  auto shell = std::make_shared<HeadlessShell>();
  // A failing create_tray_icon plays a desktop with no tray host; setup_app must still return
  // success.
  shell->set_tray_icon_error("no StatusNotifierWatcher and no XEmbed tray");
  auto runtime = std::make_shared<AsyncRuntime>(2, 8);
  auto app = std::make_shared<App>(shell, runtime);
  ASSERT_TRUE(setup_app(app));

  // The initial menu holds three items: the enabled show entry, the disabled status line reading
  // "starting…", and quit.
  const auto menu = shell->tray_menu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, "show");
  EXPECT_EQ(menu[0].text, "Show Corvane");
  EXPECT_TRUE(menu[0].enabled);
  EXPECT_EQ(menu[1].id, "status");
  EXPECT_EQ(menu[1].text, "Status: starting\u2026");
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(menu[2].id, "quit");
  EXPECT_EQ(menu[2].text, "Quit");
  // The mirror store and both tray records are registered even though the icon could not be
  // created.
  EXPECT_TRUE(app->state().get<core::MirrorStore>());
  EXPECT_TRUE(app->state().get<core::TrayMirrorItems>());
  EXPECT_TRUE(app->state().get<core::TrayStatusItem>());

  // tray_mirror_set must still answer null with no tray icon, which shows the mirror path does not
  // depend on the icon.
  test::PendingCall set;
  ASSERT_TRUE(commands::dispatch_command(
      app, set.make("tray_mirror_set", R"({"snapshot":{"conn":"connecting","signed_in":false,"loaded":false}})")));
  EXPECT_EQ(set.wait(), commands::CommandOutcome(nullptr));

  // The runtime is stopped and joined first, so no task is still running when the log is read.
  runtime->stop_and_join();
  const auto log = test::read_file(data_dir() / "logs" / "app.log");
  // The warning carries the icon's error text in parentheses, followed by the fallback note.
  EXPECT_NE(log.find("WARN [corvane::core::tray] tray unavailable (no StatusNotifierWatcher and no XEmbed tray); "
                     "tray actions remain in the main window"),
            std::string::npos)
      << log;
}

// A shell whose create_tray_menu always fails, used to reach setup's error path.
class NoMenuShell : public HeadlessShell {
 public:
  std::expected<void, std::string> create_tray_menu(const std::vector<TrayMenuItemSpec>&) override {
    return std::unexpected(std::string("menu refused"));
  }
};

TEST(SetupTray, AMenuThatCannotBeBuiltEndsTheSetupWithItsError) {
  if (app_handle()) GTEST_SKIP() << "the application handle was already set in this process";
  test::TempDir temp;
  ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  auto runtime = std::make_shared<AsyncRuntime>(2, 8);
  auto app = std::make_shared<App>(std::make_shared<NoMenuShell>(), runtime);
  const auto ready = setup_app(app);
  ASSERT_FALSE(ready.has_value());
  // setup_app hands back the menu's own error text unchanged.
  EXPECT_EQ(ready.error(), "menu refused");
  // The status item is not registered when the menu fails.
  EXPECT_FALSE(app->state().get<core::TrayStatusItem>());
  // The runtime is stopped even after a failed setup, so its threads are joined before the test
  // ends.
  runtime->stop_and_join();
}

}  // namespace
}  // namespace corvane
