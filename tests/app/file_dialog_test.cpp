/*
 * Turns a callback-style file dialog into an awaited answer: await_file_dialog hands the opener a
 * FileDialogReply, and block_on waits on the runtime until a copy is called or every copy is gone.
 * The answer is a path, nullopt for a cancel, or an error string.
 */
#include "app/file_dialog.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "async/async_runtime.hpp"

namespace corvane {
namespace {

// Blocks the calling thread until the reply resolves.
FileDialogAnswer ask(AsyncRuntime& runtime, std::function<void(FileDialogReply)> open) {
  return block_on(runtime, await_file_dialog(std::move(open)));
}

TEST(FileDialogReply, CarriesTheOneAnswerFromAnyThread) {
  AsyncRuntime runtime(2, 2);
  std::thread dialog_thread;
  const auto chosen = ask(runtime, [&](FileDialogReply reply) {
    dialog_thread = std::thread([reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply(std::filesystem::path("/tmp/a.txt"));
      reply(std::nullopt);  // a second answer is ignored
    });
  });
  // The thread must be joined before it goes out of scope, or std::thread terminates the process.
  dialog_thread.join();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->value(), std::filesystem::path("/tmp/a.txt"));

  const auto cancelled = ask(runtime, [](FileDialogReply reply) { reply(std::nullopt); });
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());

  const auto refused = ask(runtime, [](FileDialogReply reply) {
    reply(std::unexpected(std::string(kFileDialogNotLocal)));
  });
  EXPECT_EQ(refused, FileDialogAnswer(std::unexpected(std::string("The chosen location is not a local file."))));
}

TEST(FileDialogReply, DroppedUnansweredReadsAsChannelClosed) {
  AsyncRuntime runtime(2, 2);
  // The opener drops its only copy without calling it, which yields the channel-closed error.
  const auto dropped = ask(runtime, [](FileDialogReply) {});
  EXPECT_EQ(dropped, FileDialogAnswer(std::unexpected(std::string("channel closed"))));

  // Every copy must go before the channel closes.
  std::optional<FileDialogReply> kept;
  std::thread later;
  const auto answered = ask(runtime, [&](FileDialogReply reply) {
    kept = reply;
    // other dies when the opener returns, while kept still answers 20 ms later from another
    // thread, so the result is the cancel, not the closed channel.
    FileDialogReply other = reply;
    later = std::thread([&kept] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      (*kept)(std::nullopt);
    });
  });
  later.join();
  ASSERT_TRUE(answered.has_value());
  EXPECT_FALSE(answered->has_value());
}

}  // namespace
}  // namespace corvane
