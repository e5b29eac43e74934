// Second launches, deep links, the navigation guard, menu events, window close
// requests and event subscriptions.
#include <gtest/gtest.h>

#include <thread>

#include "app/app_state.hpp"
#include "app/events.hpp"
#include "auth/deep_link_sign_in.hpp"
#include "auth/sign_in_attempts.hpp"
#include "webui/event_commands.hpp"
#include "webui/app_context.hpp"
#include "support/command_harness.hpp"
#include "shell_logic/app_menu.hpp"
#include "webui/navigation_guard.hpp"
#include "shell_logic/second_instance.hpp"
#include "shell_logic/window_events.hpp"

namespace corvane {
namespace {

using test::TestApp;

TEST(DeepLink, IsFoundOnlyInTheFirstCorvaneArgument) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {{"x", "corvane://oauth/callback?state=a&id_token=b"}, {{"a", "b"}}},
      {{"corvane://oauth/callback?state=a&id_token=b", "corvane://oauth/callback?state=c&id_token=d"}, {{"a", "b"}}},
      {{"corvane://oauth/callback?state=a", "corvane://oauth/callback?state=c&id_token=d"}, std::nullopt},
      {{"corvane://oauth/callback?state=a"}, std::nullopt},
      {{"corvane://oauth/callback?state=&id_token=b"}, std::nullopt},
      {{"corvane://other/path?state=a&id_token=b"}, std::nullopt},
      {{"corvane://oauth/callback?state=a&state=c&id_token=b"}, {{"c", "b"}}},
      {{"corvane://oauth/callback?state=a+b&id_token=c%20d"}, {{"a b", "c d"}}},
      {{"corvane://oauth/callback/?state=a&id_token=b"}, std::nullopt},
      {{"xcorvane://oauth/callback?state=a&id_token=b"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = find_sign_in_deep_link(c.args);
    // The first argument is printed so a failing case can be told apart.
    ASSERT_EQ(link.has_value(), c.expected.has_value()) << (c.args.empty() ? "" : c.args[0]);
    if (link) {
      EXPECT_EQ(link->state, c.expected->first);
      EXPECT_EQ(link->id_token, c.expected->second);
    }
  }
}

TEST(SecondInstance, RevealsMainAndStartsOneSignInCompletion) {
  TestApp t;
  set_app_handle(t.app);
  auto state = build_app_state();
  t.app->state().manage(state);
  // A pending browser attempt (with PKCE) under the link's state: the completion
  // takes it and reports that an app link cannot finish it.
  auth::PendingSignIn attempt{"n", "verifier", "http://127.0.0.1/callback",
                              std::chrono::steady_clock::now() + std::chrono::minutes(5), 0};
  // A browser attempt is registered under state "a", matching the link in the second launch below,
  // so the completion finds and consumes it.
  ASSERT_TRUE(block_on(t.app->runtime(), auth::register_pending_sign_in(*state->host, "a", std::move(attempt))));

  // This link has the wrong path, so this launch only reveals main; the next launch carries a
  // valid link in its third argument.
  on_second_instance(t.app, {"corvane", "corvane://other/path?state=z&id_token=y"}, "/");
  on_second_instance(t.app, {"corvane", "x", "corvane://oauth/callback?state=a&id_token=b"}, "/");
  auto failures = [&] {
    std::vector<ShellCall> found;
    for (auto& call : t.calls_of(ShellCall::Kind::EmitEvent)) {
      if (call.name == "oauth://failed") found.push_back(call);
    }
    return found;
  };
  // The completion runs on the runtime, so the test polls for up to 400 × 5 ms = 2 s for the
  // failure event to appear.
  for (int i = 0; i < 400 && failures().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(failures().size(), 1u);
  EXPECT_EQ(failures()[0].payload, nlohmann::json({{"detail", auth::kAppLinkForBrowserAttemptText}}));
  // The attempt is removed even though the completion failed, leaving no pending sign-in under
  // "a".
  EXPECT_TRUE(state->host->pending_sign_ins.by_state.empty());
  // Both launches reveal main: show, un-minimize, focus, in that order.
  std::vector<ShellCall> window_steps;
  for (auto& call : t.shell->calls()) {
    if (call.kind != ShellCall::Kind::EmitEvent) window_steps.push_back(call);
  }
  // Two launches × three window steps = 6, once emitted events are filtered out.
  ASSERT_EQ(window_steps.size(), 6u);
  for (int launch = 0; launch < 2; ++launch) {
    EXPECT_EQ(window_steps[launch * 3].kind, ShellCall::Kind::ShowWindow);
    EXPECT_EQ(window_steps[launch * 3 + 1].kind, ShellCall::Kind::UnminimizeWindow);
    EXPECT_EQ(window_steps[launch * 3 + 2].kind, ShellCall::Kind::FocusWindow);
  }
}

TEST(NavigationGuard, AdmitsOnlyTheApplicationOrigin) {
  for (const char* url : {"corvane-app://localhost/index.html", "corvane-app://localhost/", "corvane-app://localhost",
                          "corvane-app://localhost/any/path?q=1#tray", "CORVANE-APP://LOCALHOST/index.html",
                          "corvane-app://localhost:8080/x"}) {
    // Scheme and host match case-insensitively, and any port, path, query or fragment is accepted.
    EXPECT_TRUE(navigation::is_allowed_navigation_text(url)) << url;
  }
  for (const char* url : {"corvane-app://other/index.html", "corvane-app://localhost.evil/",
                          "http://localhost:5310/", "https://localhost/", "http://127.0.0.1/", "file:///etc/passwd",
                          "data:text/html,x", "about:blank", "corvane://oauth/callback", "javascript:alert(1)",
                          "blob:corvane-app://localhost/x", "not a url", ""}) {
    // Rejected: another host, a host that merely starts with "localhost", every other scheme
    // including the deep-link one, a blob URL wrapping the app origin, unparsable text and the
    // empty string.
    EXPECT_FALSE(navigation::is_allowed_navigation_text(url)) << url;
  }
}

TEST(MenuEvents, ActOnTheItemIdAlone) {
  TestApp t;
  menu::on_menu_event(t.app, "nav.news");
  auto calls = t.shell->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::ShowWindow);
  EXPECT_EQ(calls[1].kind, ShellCall::Kind::UnminimizeWindow);
  EXPECT_EQ(calls[2].kind, ShellCall::Kind::FocusWindow);
  EXPECT_EQ(calls[3].kind, ShellCall::Kind::EmitEvent);
  EXPECT_EQ(calls[3].name, "menu://action");
  EXPECT_EQ(calls[3].payload, "nav.news");
  EXPECT_EQ(calls[3].only_label, "main");

  for (const char* ignored : {"quit", "show", "mirror-0", "NAV.NEWS", "nav.News", ""}) {
    // Ids match exactly and case-sensitively, so none of these produces any shell call.
    menu::on_menu_event(t.app, ignored);
  }
  EXPECT_EQ(t.shell->calls().size(), 4u);
  EXPECT_EQ(menu::APP_MENU_ITEMS.size(), 18u);
}

TEST(MenuEvents, QuitDoesNotShowMainFirst) {
  TestApp t;
  menu::on_menu_event(t.app, "app.quit");
  // Quit runs asynchronously; the test polls up to 2 s for `RequestExit`, and it must be the only
  // call, with exit code 0.
  for (int i = 0; i < 400 && t.calls_of(ShellCall::Kind::RequestExit).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto calls = t.shell->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::RequestExit);
  EXPECT_EQ(calls[0].exit_code, 0);
}

TEST(WindowEvents, CloseOfMainQuitsAndOtherWindowsHide) {
  TestApp t;
  // A close of any window other than main only hides that window.
  on_window_close_requested(t.app, "tray");
  ASSERT_EQ(t.shell->calls().size(), 1u);
  EXPECT_EQ(t.shell->calls()[0].kind, ShellCall::Kind::HideWindow);
  // Every close of main runs the sequence again, whatever a tray quit did before.
  on_window_close_requested(t.app, "main");
  on_window_close_requested(t.app, "main");
  // Two closes of main must give two exit requests, so main's close is not deduplicated.
  for (int i = 0; i < 400 && t.calls_of(ShellCall::Kind::RequestExit).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(t.calls_of(ShellCall::Kind::RequestExit).size(), 2u);
}

TEST(WindowEventsDeathTest, ExitRequestsWithoutCodeStartOneQuit) {
  // The threadsafe style re-runs the test binary for the child, so the process-wide flag starts
  // unset there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // QUITTING is process-wide and never cleared, so this runs in a fresh process.
  EXPECT_EXIT(
      {
        TestApp t;
        on_exit_requested_without_code(t.app);
        on_exit_requested_without_code(t.app);
        for (int i = 0; i < 400 && t.calls_of(ShellCall::Kind::RequestExit).empty(); ++i) {
          // The extra 50 ms gives a late second request time to show up. `_Exit` skips destructors
          // and atexit handlers, so only the count decides the exit code.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::_Exit(t.calls_of(ShellCall::Kind::RequestExit).size() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(EventCommands, ListenAndUnlistenWithWindowUniqueIds) {
  bridge::EventListeners listeners;
  const auto args = [](std::string_view json) { return *commands::parse_command_args(json); };
  const auto first = bridge::handle_event_command(listeners, "plugin:event|listen", args(R"({"event":"core://ready"})"));
  const auto second = bridge::handle_event_command(listeners, "plugin:event|listen", args(R"({"event":"core://ready"})"));
  // The outer optional says the command was handled; the inner value holds either the listener id
  // or an error.
  ASSERT_TRUE(first && first->has_value() && second && second->has_value());
  // Two listens to the same event get distinct ids, and both are kept.
  EXPECT_NE(first->value(), second->value());
  EXPECT_EQ(listeners.listeners_of("core://ready").size(), 2u);

  const auto removed = bridge::handle_event_command(
      listeners, "plugin:event|unlisten",
      args(R"({"event":"core://ready","eventId":)" + first->value().dump() + "}"));
  ASSERT_TRUE(removed && removed->has_value());
  // Unlisten by id removes only that registration and leaves the other one.
  EXPECT_EQ(listeners.listeners_of("core://ready"), std::vector<std::uint64_t>{second->value().get<std::uint64_t>()});

  const auto bad_name = bridge::handle_event_command(listeners, "plugin:event|listen", args(R"({"event":"a b"})"));
  ASSERT_TRUE(bad_name && !bad_name->has_value());
  const auto missing = bridge::handle_event_command(listeners, "plugin:event|listen", args("{}"));
  EXPECT_EQ(missing->error(), "command plugin:event|listen missing required key event");
  // Emit is not one of the commands this handler takes, so the outer optional is empty.
  EXPECT_FALSE(bridge::handle_event_command(listeners, "plugin:event|emit", args("{}")).has_value());
}

// The context is built from the embedded asset table: one main window with fixed sizes, patch
// version 18, a 152-character updater public key and an endpoint template.
TEST(AppContext, IsBuiltOnItsOwnThreadFromConstants) {
  auto context = context::build_app_context_on_context_thread(assets::embedded_asset_table());
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_EQ(context->windows.size(), 1u);
  const auto& main = context->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Corvane");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1320, 840));
  EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(1040, 680));
  EXPECT_EQ(context->package.version.patch, 18u);
  EXPECT_EQ(context->updater_settings.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_TRUE(context->updater_settings.at("endpoints")[0].get<std::string>().ends_with(
      "/updates/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}"));
  // The icon is read as 4-byte pixels; index 3 and every fourth byte after it is the alpha byte,
  // which must be 255.
  for (std::size_t i = 3; i < context->default_window_icon.size(); i += 4) {
    ASSERT_EQ(context->default_window_icon[i], 255) << "every pixel is opaque";
  }

  // Passing true as the second argument must yield an error instead of a context.
  const auto failed = context::build_app_context_on_context_thread(assets::embedded_asset_table(), true);
  ASSERT_FALSE(failed.has_value());
}

}  // namespace
}  // namespace corvane
