// Left clicks on the tray icon against a recording shell and a clock the test moves.
#include <gtest/gtest.h>

#include <thread>

#include "shell_logic/tray/tray_menu.hpp"
#include "shell_logic/tray/tray_popover.hpp"
#include "support/command_harness.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

// Pins the popover clock to the fixture's `now`, so each case measures the hide guard in steps it
// chooses instead of wall time.
struct ToggleTest : testing::Test {
  test::TestApp t;
  // Starts one hour past the steady clock's epoch; the cases only ever move it forward, in
  // milliseconds.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

  // Clears the hidden-at record before each case, so a guard left by an earlier case cannot
  // swallow this case's first click.
  void SetUp() override {
    clear_popover_hidden_at();
    set_popover_clock([this] { return now; });
  }
  // Puts the real steady clock back and clears the record again, because both are set through free
  // functions and outlive the fixture.
  void TearDown() override {
    set_popover_clock([] { return std::chrono::steady_clock::now(); });
    clear_popover_hidden_at();
  }
  // Counts PositionPopover calls; in HeadlessShell, placing a built popover is what makes it
  // visible.
  std::size_t placements() const { return t.calls_of(ShellCall::Kind::PositionPopover).size(); }
  // window_visible answers nullopt until the popover is built, so an unbuilt popover counts as
  // hidden.
  bool visible() const { return t.shell->window_visible("tray").value_or(false); }
};

TEST_F(ToggleTest, FirstClickBuildsAndPlacesThenAClickWhileVisibleHides) {
  on_tray_icon_click(t.app);
  EXPECT_EQ(t.calls_of(ShellCall::Kind::BuildPopover).size(), 1u);
  EXPECT_EQ(placements(), 1u);
  EXPECT_TRUE(visible());

  // A click while the popover is visible hides it and places nothing, so placements stays at 1.
  on_tray_icon_click(t.app);
  EXPECT_FALSE(visible());
  EXPECT_EQ(placements(), 1u);

  now += 10ms;  // a hide by click sets no guard
  on_tray_icon_click(t.app);
  EXPECT_TRUE(visible());
  EXPECT_EQ(t.calls_of(ShellCall::Kind::BuildPopover).size(), 1u) << "built once, never again";
}

// Focus loss hides at 1h and sets the guard. A click at 1h+399ms is swallowed, with no placement.
// The click at 1h+400ms shows the popover and places it a second time.
TEST_F(ToggleTest, AClickWithin400msOfAFocusLossHideLeavesItHidden) {
  on_tray_icon_click(t.app);
  on_popover_focus_lost(t.app);
  EXPECT_FALSE(visible());

  now += 399ms;
  on_tray_icon_click(t.app);
  EXPECT_FALSE(visible());
  EXPECT_EQ(placements(), 1u);

  now += 1ms;
  on_tray_icon_click(t.app);
  EXPECT_TRUE(visible());
  EXPECT_EQ(placements(), 2u);
}

// BuildPopover is still recorded, but popover_built_ stays false, so no window exists and nothing
// is placed.
TEST_F(ToggleTest, ABuildFailureIsLoggedAndNothingElseHappens) {
  t.shell->set_popover_build_error("no web view");
  on_tray_icon_click(t.app);
  EXPECT_EQ(placements(), 0u);
  EXPECT_FALSE(t.shell->has_window("tray"));
}

TEST(TrayMenuEvents, ShowRevealsMainAndLeavesThePopoverQuitExitsWithZero) {
  test::TestApp t;
  // "show" must record one ShowWindow and no HideWindow.
  on_tray_menu_event(t.app, "show");
  EXPECT_EQ(t.calls_of(ShellCall::Kind::ShowWindow).size(), 1u);
  EXPECT_TRUE(t.calls_of(ShellCall::Kind::HideWindow).empty()) << "the popover stays as it is";

  // Ids that are not actions must add no shell calls. After them, the total must still equal only
  // the show, unminimize and focus calls made for "show".
  for (const char* ignored : {"status", "mirror-0", "nope", ""}) on_tray_menu_event(t.app, ignored);
  EXPECT_EQ(t.shell->calls().size(), t.calls_of(ShellCall::Kind::ShowWindow).size() +
                                         t.calls_of(ShellCall::Kind::UnminimizeWindow).size() +
                                         t.calls_of(ShellCall::Kind::FocusWindow).size());

  on_tray_menu_event(t.app, "quit");
  // The exit request is polled for rather than expected at once: up to 200 tries, 10 ms apart,
  // about two seconds in all. The test then asserts exactly one request, with code 0.
  for (int i = 0; i < 200 && t.calls_of(ShellCall::Kind::RequestExit).empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const auto exits = t.calls_of(ShellCall::Kind::RequestExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].exit_code, 0);
}

}  // namespace
}  // namespace corvane::core
