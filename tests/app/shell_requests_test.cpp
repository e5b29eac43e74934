/*
 * Exercises the shell request helpers, which turn a callback-style shell reply into an awaitable
 * result. LateClipboardShell keeps the clipboard reply so a test can answer it from another
 * thread, answer it twice, or drop it unanswered. HeadlessShell answers from scripted values, its
 * clipboard and set errors, and records every call. Tasks run on an AsyncRuntime, either blocked
 * on through run() or spawned with use_future so the test can watch them while they are still
 * pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "async/async_runtime.hpp"
#include "app/file_dialog.hpp"
#include "app/shell_requests.hpp"
#include "support/headless_shell.hpp"

namespace corvane {
namespace {

// A shell that keeps the clipboard's reply and answers it later from a thread of
// its own, or drops it, as the GUI thread does when the program closes.
class LateClipboardShell : public ShellInterface {
 public:
  void emit_event(std::string_view, const PageJson&, std::optional<std::string>) override {}
  bool show_window(std::string_view) override { return false; }
  bool hide_window(std::string_view) override { return false; }
  bool focus_window(std::string_view) override { return false; }
  bool unminimize_window(std::string_view) override { return false; }
  bool request_exit(int) override { return false; }
  // The reply is kept instead of answered, and the promise tells the test that the request
  // arrived. asked_ can be set only once, so a second read on the same shell would throw.
  void clipboard_read_text(ShellReply<ClipboardReadResult> reply) override {
    held_.emplace(std::move(reply));
    asked_.set_value();
  }
  // get_future may be called only once per promise, so each test calls asked() a single time.
  std::future<void> asked() { return asked_.get_future(); }
  std::optional<ShellReply<ClipboardReadResult>> held_;

 private:
  std::promise<void> asked_;
};

class ShellRequests : public ::testing::Test {
 protected:
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return block_on(runtime_, std::move(task));
  }
  AsyncRuntime runtime_{2, 2};
};

TEST_F(ShellRequests, LateAnswerFromAnotherThreadWakesTheTaskOnce) {
  LateClipboardShell shell;
  auto asked = shell.asked();
  // The read is spawned on the runtime's io context, so it suspends on a worker while the test
  // thread waits on the future.
  auto pending = boost::asio::co_spawn(runtime_.io(), read_clipboard_text(shell), boost::asio::use_future);
  asked.wait();
  // While the reply is held, the task must stay suspended. A short wait that times out shows it
  // did not finish early.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Answering from a thread of its own checks that the waiting task is woken safely from outside
  // the runtime. join() ensures every answer and the drop have happened before the result is read.
  std::thread([&] {
    (*shell.held_)(std::string("first"));
    (*shell.held_)(std::string("second"));  // later answers are ignored
    shell.held_.reset();                    // and dropping after answering is no loss
  }).join();
  auto read = pending.get();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "first");
}

TEST_F(ShellRequests, ADroppedRequestEndsTheWaitWithAnError) {
  LateClipboardShell shell;
  auto asked = shell.asked();
  auto pending = boost::asio::co_spawn(runtime_.io(), read_clipboard_text(shell), boost::asio::use_future);
  asked.wait();
  // Dropping the reply without answering must end the wait with an error rather than leave the
  // task suspended forever.
  std::thread([&] { shell.held_.reset(); }).join();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto read = pending.get();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "The clipboard did not answer.");
}

TEST_F(ShellRequests, HeadlessOpenDialogRecordsItsFilterAndAnswersTheScript) {
  HeadlessShell shell;
  // Only one answer is scripted. The second ask finds none, and its reply ends with "channel
  // closed".
  shell.script_open_dialog(FileDialogAnswer(std::filesystem::path("/tmp/statement.pdf")));
  const auto ask = [&] {
    std::function<void(FileDialogReply)> open = [&](FileDialogReply reply) {
      shell.open_file_dialog({{"PDF documents", {"pdf"}}}, std::move(reply));
    };
    return run(await_file_dialog(std::move(open)));
  };
  EXPECT_EQ(ask(), FileDialogAnswer(std::filesystem::path("/tmp/statement.pdf")));
  const auto unscripted = ask();
  ASSERT_FALSE(unscripted.has_value());
  EXPECT_EQ(unscripted.error(), "channel closed");
  // Both dialogs are recorded, the unscripted one included. The filter payload dumps with its keys
  // in alphabetical order, as nlohmann::json objects keep them.
  const auto calls = shell.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, ShellCall::Kind::OpenFileDialog);
  EXPECT_EQ(calls[0].payload.dump(), R"({"extensions":["pdf"],"name":"PDF documents"})");
}

TEST_F(ShellRequests, ClipboardRoundTripAndFailures) {
  HeadlessShell shell;
  // A fresh HeadlessShell holds no clipboard text, and reading it counts as a failure.
  auto empty = run(read_clipboard_text(shell));
  EXPECT_FALSE(empty.has_value()) << "no text on the clipboard is a failure of the facility";

  // Non-ASCII UTF-8 text must come back byte for byte.
  EXPECT_TRUE(run(write_clipboard_text(shell, "caf\xc3\xa9")).has_value());
  auto read = run(read_clipboard_text(shell));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "caf\xc3\xa9");

  shell.set_clipboard_write_error("clipboard busy");
  auto refused = run(write_clipboard_text(shell, "x"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "clipboard busy");
  EXPECT_EQ(shell.clipboard_text(), "caf\xc3\xa9") << "a failed write leaves the clipboard as it was";

  shell.set_clipboard_read_error("clipboard busy");
  EXPECT_FALSE(run(read_clipboard_text(shell)).has_value());
}

}  // namespace
}  // namespace corvane
