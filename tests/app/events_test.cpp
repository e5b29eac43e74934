#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/events.hpp"
#include "support/headless_shell.hpp"

namespace corvane {
namespace {

TEST(EventName, FollowsTheShellRule) {
  const char* accepted[] = {
      "",  // the empty name passes
      "core://ready",
      "update://state",
      "plugins://rearm",
      "a-b_c/d:e",
      "Ereignis\u00e4\u00f6\u00fc",    // Latin letters with diacritics
      "\u4e8b\u4ef6",                   // CJK ideographs
      "\u0661\u0662\u0663",             // Arabic-Indic digits (Nd)
      "\u2167",                         // Roman numeral eight (Nl)
      "\u00bd",                         // vulgar fraction one half (No)
      "\u0915\u093e",                   // Devanagari letter with a vowel sign (Alphabetic)
  };
  for (const char* name : accepted) EXPECT_TRUE(validate_event_name(name)) << name;

  const char* refused[] = {
      "core ready",  // space
      "core.ready",  // point
      "core://ready\n",
      "core?x",
      "a+b",
      "\u00a0",        // no-break space
      "emoji\U0001F600",
      "\xff\xfe",      // not UTF-8
      "\xc3",          // truncated sequence
  };
  for (const char* name : refused) EXPECT_FALSE(validate_event_name(name)) << name;
}

// The handle slot is process-wide and never emptied; ctest runs each test case
// in a process of its own, so the first check sees an empty slot.
TEST(EmitAppEvent, FollowsTheNameRuleOnceTheHandleIsSet) {
  if (app_handle()) GTEST_SKIP() << "another test of this process already filled the handle slot";
  emit_app_event("core://ready", {{"state", "ready"}});  // nothing happens and nothing fails

  auto shell = std::make_shared<HeadlessShell>();
  auto runtime = std::make_shared<AsyncRuntime>(2, 8);
  auto app = std::make_shared<App>(shell, runtime);
  set_app_handle(app);
  ASSERT_TRUE(app_handle());
  EXPECT_EQ(*app_handle(), app);

  emit_app_event("core://ready", {{"state", "ready"}});
  emit_app_event("core ready", {{"state", "ready"}});
  emit_app_event("core.ready", 1);
  emit_app_event("\u4e8b\u4ef6", nullptr);
  emit_app_event("", "empty name");
  emit_app_event("secrets://changed", std::string("\xff broken"));  // does not serialise

  auto calls = shell->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::EmitEvent);
  EXPECT_EQ(calls[0].name, "core://ready");
  EXPECT_EQ(calls[0].payload, (nlohmann::json{{"state", "ready"}}));
  EXPECT_FALSE(calls[0].only_label) << "app events go to every window";
  EXPECT_EQ(calls[1].name, "\u4e8b\u4ef6");
  EXPECT_EQ(calls[2].name, "");
  EXPECT_EQ(calls[2].payload, "empty name");
  runtime->stop_and_join();
}

TEST(HeadlessShell, RecordsEveryCallInOrderAndForwardsTheExitRequest) {
  int forwarded = -1;
  HeadlessShell shell([&](int code) {
    forwarded = code;
    return true;
  });
  shell.emit_event("menu://action", {{"id", "app.quit"}}, "main");
  EXPECT_FALSE(shell.show_window("main")) << "a shell without windows cannot show one";
  EXPECT_FALSE(shell.unminimize_window("main"));
  EXPECT_FALSE(shell.focus_window("main"));
  EXPECT_FALSE(shell.hide_window("tray"));
  EXPECT_TRUE(shell.request_exit(7));
  EXPECT_EQ(forwarded, 7);

  using Kind = ShellCall::Kind;
  auto calls = shell.calls();
  ASSERT_EQ(calls.size(), 6u);
  const Kind kinds[] = {Kind::EmitEvent,   Kind::ShowWindow, Kind::UnminimizeWindow,
                        Kind::FocusWindow, Kind::HideWindow, Kind::RequestExit};
  const char* names[] = {"menu://action", "main", "main", "main", "tray", ""};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, kinds[i]) << i;
    EXPECT_EQ(calls[i].name, names[i]) << i;
  }
  EXPECT_EQ(calls[0].only_label, "main");
  EXPECT_EQ(calls[5].exit_code, 7);
}

}  // namespace
}  // namespace corvane
