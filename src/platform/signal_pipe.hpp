#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) delivered as bytes on a pipe,
// so the event loop can watch a descriptor instead of running code inside a
// signal handler. The handler only writes the signal number; both ends are
// non-blocking and close-on-exec. One instance per process.
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class SignalPipe {
 public:
  static std::expected<std::unique_ptr<SignalPipe>, std::string> install();
  ~SignalPipe();  // restores the default dispositions and closes the pipe
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int read_fd() const { return read_fd_; }
  // Reads every pending byte; answers the last signal received, if any.
  std::optional<int> drain();

 private:
  SignalPipe(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  int read_fd_;
  int write_fd_;
};

// "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
std::string signal_name(int signal_number);

}  // namespace corvane
