/*
 * Implements a multi-sender, single-receiver command channel over one shared state. Each
 * CommandSender counts itself in senders, and a dropped CommandReceiver clears receiver_alive.
 * Every push and the last sender's exit fire the AsyncNotify. receive pops queued commands first
 * and reports closure only once the queue is empty and no sender is left.
 */
#include "core/supervisor_channel.hpp"

#include <boost/asio/this_coro.hpp>

#include <deque>
#include <mutex>

#include "async/async_notify.hpp"

namespace corvane::core {
namespace detail {

struct CommandChannelState {
  std::mutex mutex;
  std::deque<SupervisorCommand> queued;  // under mutex
  std::size_t senders = 0;               // under mutex
  bool receiver_alive = true;            // under mutex
  AsyncNotify changed;
};

}  // namespace detail

CommandSender::CommandSender(std::shared_ptr<detail::CommandChannelState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

CommandSender::CommandSender(const CommandSender& other) : CommandSender(other.state_) {}

CommandSender& CommandSender::operator=(const CommandSender& other) {
  // The temporary registers its own sender before the move assignment drops this one's, so the
  // count never touches zero in between.
  if (this != &other) *this = CommandSender(other);
  return *this;
}

CommandSender& CommandSender::operator=(CommandSender&& other) noexcept {
  if (this != &other) {
    drop();
    // The moved-from sender's registration passes over with the pointer, so the count is left
    // unchanged.
    state_ = std::move(other.state_);
  }
  return *this;
}

CommandSender::~CommandSender() { drop(); }

void CommandSender::drop() {
  if (!state_) return;
  bool closed = false;
  {
    std::lock_guard lock(state_->mutex);
    closed = --state_->senders == 0;
  }
  // Notifying outside the lock wakes a waiting receive so that it sees the channel closed.
  if (closed) state_->changed.notify_all();
  state_.reset();
}

bool CommandSender::send(SupervisorCommand command) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queued.push_back(command);
  }
  state_->changed.notify_all();
  return true;
}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

CommandReceiver::~CommandReceiver() { drop(); }

void CommandReceiver::drop() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  // Later sends return false, and commands not yet received are discarded.
  state_->receiver_alive = false;
  state_->queued.clear();
  state_.reset();
}

boost::asio::awaitable<std::optional<SupervisorCommand>> CommandReceiver::receive() {
  const auto executor = co_await boost::asio::this_coro::executor;
  while (true) {
    // Subscribing before the locked check means a push or close that lands after the check still
    // wakes this wait.
    auto subscription = state_->changed.subscribe(executor);
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->queued.empty()) {
        const auto command = state_->queued.front();
        state_->queued.pop_front();
        co_return command;
      }
      if (state_->senders == 0) co_return std::nullopt;
    }
    co_await subscription.wait();
  }
}

std::pair<CommandSender, CommandReceiver> make_command_channel() {
  auto state = std::make_shared<detail::CommandChannelState>();
  return {CommandSender(state), CommandReceiver(state)};
}

}  // namespace corvane::core
