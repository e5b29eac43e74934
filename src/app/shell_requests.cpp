/*
 * Turns the shell's callback-based clipboard calls into awaitable results through
 * await_shell_reply, and turns a dropped request into the error kClipboardSilent.
 */
#include "app/shell_requests.hpp"

namespace corvane {
namespace {
const char* const kClipboardSilent = "The clipboard did not answer.";
}

boost::asio::awaitable<ClipboardWriteResult> write_clipboard_text(ShellInterface& shell, std::string text) {
  // The text is moved into the lambda so it outlives this frame until the shell is handed it.
  std::function<void(ShellReply<ClipboardWriteResult>)> ask = [&shell, text = std::move(text)](auto reply) mutable {
    shell.clipboard_write_text(std::move(text), std::move(reply));
  };
  std::optional<ClipboardWriteResult> answer = co_await await_shell_reply<ClipboardWriteResult>(std::move(ask));
  // A dropped reply carries no answer of its own, so it becomes this fixed error text.
  if (!answer) co_return std::unexpected(std::string(kClipboardSilent));
  co_return *answer;
}

boost::asio::awaitable<ClipboardReadResult> read_clipboard_text(ShellInterface& shell) {
  std::function<void(ShellReply<ClipboardReadResult>)> ask = [&shell](auto reply) {
    shell.clipboard_read_text(std::move(reply));
  };
  std::optional<ClipboardReadResult> answer = co_await await_shell_reply<ClipboardReadResult>(std::move(ask));
  if (!answer) co_return std::unexpected(std::string(kClipboardSilent));
  co_return std::move(*answer);
}

}  // namespace corvane
