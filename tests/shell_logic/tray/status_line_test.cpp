// The tray status line as the supervisor's status sink drives it.
#include <gtest/gtest.h>

#include "core/core_status_sink.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "shell_logic/tray/tray_status.hpp"
#include "diag/diagnostic_log.hpp"
#include "support/command_harness.hpp"

namespace corvane::core {
namespace {

// Matches substrings against a snapshot of the diagnostic ring, so "core state ready" also matches
// a longer line that contains it.
bool ring_holds(std::string_view text) {
  for (const auto& line : diag::diagnostic_ring_snapshot()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Notes, at each step the tray or the page would see, whether the diagnostic
// line was already written.
class OrderShell : public HeadlessShell {
 public:
  // The text each override looks for in the ring at the moment it is called.
  std::string expected_line;
  // Pairs of (status text or event name, whether expected_line was already in the ring), in call
  // order.
  std::vector<std::pair<std::string, bool>> seen;

  // Notes the ring's state before delegating, so the flag shows what had been written when the
  // tray text changed.
  std::expected<void, std::string> set_tray_status_text(std::string_view text) override {
    seen.emplace_back(std::string(text), ring_holds(expected_line));
    return HeadlessShell::set_tray_status_text(text);
  }
  void emit_event(std::string_view name, const PageJson& payload, std::optional<std::string> only) override {
    seen.emplace_back(std::string(name), ring_holds(expected_line));
    HeadlessShell::emit_event(name, payload, only);
  }
};

TEST(TrayStatusLine, DiagnosticLineComesBeforeTheTextAndTheEvent) {
  auto shell = std::make_shared<OrderShell>();
  auto app = std::make_shared<App>(shell, std::make_shared<AsyncRuntime>(1, 8));
  (void)shell->create_tray_menu(initial_tray_menu_items());
  // Registers the tray records so the update has a status item to write to; the last case shows
  // that without them only the diagnostic line is written.
  register_tray_records(app->state());
  shell->expected_line = "core state ready";
  // The line must be absent beforehand; otherwise the true flags checked below would prove
  // nothing.
  ASSERT_FALSE(ring_holds(shell->expected_line));

  core_status_sink(app)->on_state("ready");

  ASSERT_EQ(shell->seen.size(), 2u);
  EXPECT_EQ(shell->seen[0], std::make_pair(std::string("Status: connected"), true));
  EXPECT_EQ(shell->seen[1], std::make_pair(std::string("core://status"), true));
  const auto menu = shell->tray_menu();
  EXPECT_EQ(menu[1].text, "Status: connected");
  EXPECT_FALSE(menu[1].enabled);
}

// "failed" and "stopped" share the plain offline text; "restart-exhausted" adds the relaunch
// reason.
TEST(TrayStatusLine, EachStateGivesItsText) {
  for (const auto& [state, text] : std::vector<std::pair<std::string, std::string>>{
           {"starting", "Status: starting\u2026"},
           {"ready", "Status: connected"},
           {"restart-exhausted", "Status: offline (relaunch failed)"},
           {"failed", "Status: offline"},
           {"stopped", "Status: offline"}}) {
    // A fresh app for each state, so text from an earlier state cannot carry over.
    test::TestApp t;
    (void)t.shell->create_tray_menu(initial_tray_menu_items());
    register_tray_records(t.app->state());
    update_tray_status_line(*t.app, state);
    EXPECT_EQ(t.shell->tray_menu()[1].text, text) << state;
  }
}

// With no menu and no records, update_tray_status_line makes no TrayStatusText call but still
// writes "core state failed".
TEST(TrayStatusLine, WithoutTheStatusItemOnlyTheDiagnosticLineIsWritten) {
  test::TestApp t;
  update_tray_status_line(*t.app, "failed");
  EXPECT_TRUE(t.calls_of(ShellCall::Kind::TrayStatusText).empty());
  EXPECT_TRUE(ring_holds("core state failed"));
}

}  // namespace
}  // namespace corvane::core
