#pragma once
// A child that runs for one request: its standard input and output are pipes
// the host reads and writes asynchronously, its standard error is /dev/null,
// it leads a process group of its own and gets SIGKILL when the launching
// thread ends. The first launch makes the host ignore SIGPIPE, so writing to a
// child that has gone fails with EPIPE instead of ending the host. The owner kills the whole group and reaps the child when it is
// dropped, so a dropped task never leaves it running.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_launcher.hpp"

namespace corvane::platform {

enum class PipedLaunchFailure {
  Start,         // the program could not be started
  NoInputPipe,   // the pipe to its standard input could not be made
  NoOutputPipe,  // the pipe from its standard output could not be made
  NoPidfd,       // the child could not be held through a pidfd (it was killed and reaped)
};

struct PipedLaunchError {
  PipedLaunchFailure kind = PipedLaunchFailure::Start;
  LaunchFailure launch_kind = LaunchFailure::System;
  std::string text;
};

class PipedChild {
 public:
  PipedChild(PipedChild&&) noexcept = default;
  PipedChild& operator=(PipedChild&&) = delete;
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  ~PipedChild();

  pid_t pid() const { return process_.pid(); }
  boost::asio::posix::stream_descriptor& input() { return input_; }
  boost::asio::posix::stream_descriptor& output() { return output_; }

  // Waits until the child has ended, without reaping it, so its group can
  // still be killed safely. False when the wait itself failed; throws
  // operation_aborted when cancelled.
  boost::asio::awaitable<bool> wait_ended();

  // Kills the group and reaps the child; its wait status once reaped. The
  // system's text when the kill or the wait failed. Call at most once.
  std::expected<int, std::string> kill_and_reap();

 private:
  friend std::expected<PipedChild, PipedLaunchError> launch_piped_child(const boost::asio::any_io_executor&,
                                                                        LaunchOptions);
  PipedChild(ChildProcess process, boost::asio::posix::stream_descriptor input,
             boost::asio::posix::stream_descriptor output, boost::asio::posix::stream_descriptor ended)
      : process_(std::move(process)), input_(std::move(input)), output_(std::move(output)), ended_(std::move(ended)) {}

  ChildProcess process_;
  boost::asio::posix::stream_descriptor input_;
  boost::asio::posix::stream_descriptor output_;
  boost::asio::posix::stream_descriptor ended_;  // a copy of the pidfd
  bool reaped_ = false;
};

// Starts the program of `options` (its descriptors, standard streams and
// session are set here) with the pipes on the executor. Launch from a thread
// that lives as long as the child may run: the runtime's workers or its
// blocking pool.
std::expected<PipedChild, PipedLaunchError> launch_piped_child(const boost::asio::any_io_executor& executor,
                                                               LaunchOptions options);

}  // namespace corvane::platform
