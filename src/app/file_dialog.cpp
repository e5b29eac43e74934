/*
 * Bridges one shell file-dialog answer to an awaiting task through a channel holding one slot.
 * Copies of the reply share a State whose atomic flag makes the first answer win. When the last
 * copy is destroyed unanswered, the State's destructor sends "channel closed", so the waiter
 * always gets exactly one value.
 */
#include "app/file_dialog.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>

namespace corvane {
namespace {
using AnswerChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, FileDialogAnswer)>;
}

struct FileDialogReply::State {
  explicit State(std::shared_ptr<AnswerChannel> channel) : channel(std::move(channel)) {}
  ~State() {
    // Runs when the last reply copy is destroyed. The exchange stops it from sending after an
    // answer already went through.
    if (!answered.exchange(true)) {
      channel->try_send(boost::system::error_code{},
                        FileDialogAnswer(std::unexpected(std::string(kFileDialogChannelClosed))));
    }
  }
  std::shared_ptr<AnswerChannel> channel;
  std::atomic<bool> answered{false};
};

void FileDialogReply::operator()(FileDialogAnswer answer) const {
  // The exchange makes only the first caller send, even when several threads answer at the same
  // time.
  if (!state_ || state_->answered.exchange(true)) return;
  state_->channel->try_send(boost::system::error_code{}, std::move(answer));
}

boost::asio::awaitable<FileDialogAnswer> await_file_dialog(std::function<void(FileDialogReply)> open) {
  auto executor = co_await boost::asio::this_coro::executor;
  // Room for the one answer, so the answering thread never waits for the task.
  auto channel = std::make_shared<AnswerChannel>(executor, 1);
  open(FileDialogReply(std::make_shared<FileDialogReply::State>(channel)));
  // Waits for whichever value arrives first, the answer or the "channel closed" sent by the State
  // destructor.
  FileDialogAnswer answer = co_await channel->async_receive(boost::asio::use_awaitable);
  co_return answer;
}

}  // namespace corvane
