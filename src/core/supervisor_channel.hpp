#pragma once
// The supervisor's command channel: unbounded, any number of senders, one
// receiver. When every sender is gone the channel is closed, and the receiver
// sees that after the commands still queued.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::core {

enum class SupervisorCommand : std::uint8_t { Stop = 1 };

namespace detail {
struct CommandChannelState;
}

class CommandSender {
 public:
  CommandSender(const CommandSender& other);
  CommandSender& operator=(const CommandSender& other);
  CommandSender(CommandSender&& other) noexcept = default;
  CommandSender& operator=(CommandSender&& other) noexcept;
  ~CommandSender();

  // False when the receiver is gone, so nothing was sent.
  bool send(SupervisorCommand command) const;

 private:
  friend std::pair<CommandSender, class CommandReceiver> make_command_channel();
  explicit CommandSender(std::shared_ptr<detail::CommandChannelState> state);
  void drop();
  std::shared_ptr<detail::CommandChannelState> state_;
};

class CommandReceiver {
 public:
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&& other) noexcept;
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;
  ~CommandReceiver();

  // The next command; nullopt once the channel is closed and drained. Cancellable.
  boost::asio::awaitable<std::optional<SupervisorCommand>> receive();

 private:
  friend std::pair<CommandSender, CommandReceiver> make_command_channel();
  explicit CommandReceiver(std::shared_ptr<detail::CommandChannelState> state) : state_(std::move(state)) {}
  void drop();
  std::shared_ptr<detail::CommandChannelState> state_;
};

std::pair<CommandSender, CommandReceiver> make_command_channel();

// The ends kept in the application state: the sender, and the receiver until a
// supervisor takes it. Built with a fresh channel.
struct SupervisorChannels {
  SupervisorChannels() : SupervisorChannels(make_command_channel()) {}
  CommandSender sender;
  std::optional<CommandReceiver> receiver;

 private:
  explicit SupervisorChannels(std::pair<CommandSender, CommandReceiver> ends)
      : sender(std::move(ends.first)), receiver(std::move(ends.second)) {}
};

}  // namespace corvane::core
