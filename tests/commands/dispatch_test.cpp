// The dispatcher: exact names, sync bodies inline, async bodies as tasks, stubs,
// and exactly one answer per call whatever the body does.
#include <gtest/gtest.h>

#include <atomic>

#include <boost/asio/steady_timer.hpp>

#include "commands/command_table.hpp"
#include "support/command_harness.hpp"

namespace corvane::commands {
namespace {

using test::PendingCall;
using test::TestApp;

// Names match exactly: a case change, a trailing space, the empty name and a plugin-style key are
// all declined. dispatch returns false and the responder is left uncalled, so the caller answers
// it itself, here with not_found_error's text.
TEST(Dispatch, UnknownNamesAreNotHandled) {
  TestApp t;
  for (const char* name : {"Core_status", "core_status ", "", "plugin:event|emit", "nope"}) {
    bool answered = false;
    // The callback only sets answered, so the test can see whether dispatch answered on its own.
    CommandCall call{name, "main", {}, CommandResponder(name, [&](CommandOutcome) { answered = true; })};
    EXPECT_FALSE(dispatch_command(t.app, std::move(call))) << name;
    EXPECT_FALSE(answered) << "the call stays with the caller";
    call.responder.answer(std::unexpected(corvane::PageJson(not_found_error(name))));
    EXPECT_TRUE(answered);
    EXPECT_EQ(not_found_error(name), "Command " + std::string(name) + " not found");
  }
}

// With an empty body table, a known command still takes the call and answers the fixed "not
// available" text instead of being declined.
TEST(Dispatch, CommandsWithoutBodiesAnswerThatTheyAreMissing) {
  TestApp t;
  const CommandBodies none;  // independent of which bodies the build has so far
  const std::pair<const char*, const char*> calls[] = {
      {"clipboard_read", "{}"}, {"kite_status", "{}"}, {"reveal_path", "{}"}};
  for (const auto& [name, args] : calls) {
    PendingCall pending;
    ASSERT_TRUE(dispatch_command(t.app, pending.make(name, args), none));
    const auto outcome = pending.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), std::string(name) + " is not available in this build.");
  }
}

// Stub commands still check their arguments: requestId given as a JSON string is refused by its
// type, and secret_set without scope names the missing key.
TEST(Dispatch, StubsStillReadTheirArguments) {
  TestApp t;
  PendingCall pending;
  ASSERT_TRUE(dispatch_command(t.app, pending.make("speech_stop", R"({"requestId":"7"})")));
  const auto outcome = pending.wait();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().get<std::string>().starts_with("invalid args `requestId` for command `speech_stop`: "));

  PendingCall missing;
  ASSERT_TRUE(dispatch_command(t.app, missing.make("secret_set", "{}")));
  EXPECT_EQ(missing.wait().error(), "command secret_set missing required key scope");
}

// Every registered body must exist in the command table and must be a SyncBody exactly when that
// command's mode is Sync.
TEST(Dispatch, EveryBodyMatchesTheModeOfItsCommand) {
  for (const auto& [name, body] : command_bodies()) {
    const auto* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(std::holds_alternative<SyncBody>(body), spec->mode == CommandMode::Sync) << name;
  }
}

// Polled by slow_body; the test sets it once to let the pending task finish.
std::atomic<bool> slow_release{false};

// Polls every 5 ms with a timer on the coroutine's own executor, so waiting does not block the
// thread it runs on.
boost::asio::awaitable<CommandOutcome> slow_body(CommandContext) {
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  while (!slow_release.load()) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  co_return corvane::PageJson("slow done");
}

// Echoes the offerId argument so the test can tell which call answered.
CommandOutcome cancel_body(const CommandContext& context) { return corvane::PageJson(context.args.text("offerId")); }

TEST(Dispatch, SyncCommandsAnswerWhileATaskOfTheSameWindowIsPending) {
  TestApp t;
  // install gets a task that waits on slow_release, and cancel gets a sync body; the sync answer
  // must not wait for the unfinished task.
  const CommandBodies bodies = {{"update_install", &slow_body}, {"update_cancel", &cancel_body}};
  PendingCall install;
  ASSERT_TRUE(dispatch_command(t.app, install.make("update_install", R"({"offerId":"o"})"), bodies));
  PendingCall cancel;
  ASSERT_TRUE(dispatch_command(t.app, cancel.make("update_cancel", R"({"offerId":"o"})"), bodies));
  // The sync body has answered before dispatch returned.
  ASSERT_EQ(cancel.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(cancel.future.get().value(), "o");
  // A zero-timeout poll: the install is still pending until slow_release is set.
  EXPECT_NE(install.future.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  slow_release = true;
  EXPECT_EQ(install.wait().value(), "slow done");
}

// Both bodies throw; co_return after the throw is what makes throwing_async a coroutine.
CommandOutcome throwing_sync(const CommandContext&) { throw std::runtime_error("boom"); }
boost::asio::awaitable<CommandOutcome> throwing_async(CommandContext) {
  throw std::runtime_error("boom");
  co_return nullptr;
}

// An exception from either kind of body becomes the generic failure text, never the exception's
// own message.
TEST(Dispatch, ABodyThatThrowsAnswersTheUnexpectedFailure) {
  TestApp t;
  const CommandBodies bodies = {{"update_status", &throwing_sync}, {"bootstrap", &throwing_async}};
  for (const char* name : {"update_status", "bootstrap"}) {
    PendingCall pending;
    ASSERT_TRUE(dispatch_command(t.app, pending.make(name, "{}"), bodies));
    EXPECT_EQ(pending.wait().error(), "The command failed unexpectedly.") << name;
  }
}

// A second answer is ignored, and a responder destroyed without answering sends the generic
// failure itself.
TEST(Responder, AnswersExactlyOnce) {
  std::vector<CommandOutcome> answers;
  {
    CommandResponder responder("x", [&](CommandOutcome o) { answers.push_back(std::move(o)); });
    responder.answer(corvane::PageJson(1));
    responder.answer(corvane::PageJson(2));
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), 1);

  answers.clear();
  { CommandResponder dropped("x", [&](CommandOutcome o) { answers.push_back(std::move(o)); }); }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(), "The command failed unexpectedly.");
}

// A call from the tray hides the tray, then shows, unminimizes and focuses main, in exactly that
// order and with no other shell calls.
TEST(ShellCommands, ShowMainHidesTheTrayAndRevealsMain) {
  TestApp t;
  PendingCall pending;
  ASSERT_TRUE(dispatch_command(t.app, pending.make("show_main", "{}", "tray")));
  EXPECT_TRUE(pending.wait().value().is_null());
  const auto calls = t.shell->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::HideWindow);
  EXPECT_EQ(calls[0].name, "tray");
  EXPECT_EQ(calls[1].kind, ShellCall::Kind::ShowWindow);
  EXPECT_EQ(calls[2].kind, ShellCall::Kind::UnminimizeWindow);
  EXPECT_EQ(calls[3].kind, ShellCall::Kind::FocusWindow);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(calls[i].name, "main");
}

// All seven state fields are given; the command answers null and makes no shell call.
TEST(ShellCommands, MenuStateSetReadsStrictlyAndChangesNothing) {
  TestApp t;
  PendingCall ok;
  ASSERT_TRUE(dispatch_command(
      t.app,
      ok.make("menu_state_set",
              R"({"state":{"shell":true,"onNews":false,"voiceOpen":false,"voiceAvailable":true,"canZoomIn":true,"canZoomOut":true,"zoomIsIdentity":true}})")));
  EXPECT_TRUE(ok.wait().value().is_null());
  EXPECT_TRUE(t.shell->calls().empty());
}

// quit_app requests exactly one exit, with code 0.
TEST(ShellCommands, QuitAppExitsWithZero) {
  TestApp t;
  PendingCall pending;
  ASSERT_TRUE(dispatch_command(t.app, pending.make("quit_app", "{}", "tray")));
  EXPECT_TRUE(pending.wait().value().is_null());
  const auto exits = t.calls_of(ShellCall::Kind::RequestExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].exit_code, 0);
}

}  // namespace
}  // namespace corvane::commands
