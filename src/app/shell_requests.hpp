#pragma once
// Awaiting the shell's later answers from a task (the clipboard). The task waits on the runtime, never on a thread of the
// shell, and a request the shell drops unanswered ends the wait instead of
// hanging it.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell_interface.hpp"

namespace corvane {

// Asks through `ask`, which hands the reply to the shell, and waits for the answer;
// nothing when the shell dropped the request. Cancellable.
template <class T>
boost::asio::awaitable<std::optional<T>> await_shell_reply(std::function<void(ShellReply<T>)> ask) {
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<T>)>;
  auto executor = co_await boost::asio::this_coro::executor;
  auto channel = std::make_shared<Channel>(executor, 1);
  {
    ShellReply<T> reply([channel](std::optional<T> answer) {
      channel->try_send(boost::system::error_code{}, std::move(answer));
    });
    ask(std::move(reply));
  }
  auto [error, answer] = co_await channel->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (error) co_return std::nullopt;
  co_return answer;
}

boost::asio::awaitable<ClipboardWriteResult> write_clipboard_text(ShellInterface& shell, std::string text);
boost::asio::awaitable<ClipboardReadResult> read_clipboard_text(ShellInterface& shell);

}  // namespace corvane
