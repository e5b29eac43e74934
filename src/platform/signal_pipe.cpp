/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write each signal's number as one byte to
 * a pipe, whose read end the owner polls and empties with drain(). The write end sits in a
 * process-wide atomic so the handler can reach it. install() claims that atomic by
 * compare-and-swap, so a second install fails while an instance exists. The destructor restores
 * the default dispositions before clearing the atomic and closing both ends.
 */
#include "platform/signal_pipe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace corvane {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_write_fd{-1};
// The handler loads this atomic, which is async-signal-safe only if it is lock-free.
static_assert(std::atomic<int>::is_always_lock_free);

// errno is saved and restored so the interrupted code sees it unchanged; on a full non-blocking
// pipe the write fails and the byte is dropped rather than blocking.
extern "C" void forward_signal(int signal_number) {
  const int saved_errno = errno;
  const int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] auto written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

std::expected<std::unique_ptr<SignalPipe>, std::string> SignalPipe::install() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(std::string("pipe2: ") + std::strerror(errno));
  int expected_fd = -1;
  if (!g_write_fd.compare_exchange_strong(expected_fd, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(std::string("signal pipe already installed"));
  }
  std::unique_ptr<SignalPipe> pipe(new SignalPipe(fds[0], fds[1]));
  struct sigaction action {};
  action.sa_handler = forward_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals) {
    if (::sigaction(signal_number, &action, nullptr) != 0) {
      return std::unexpected(std::string("sigaction: ") + std::strerror(errno));
    }
  }
  return pipe;
}

SignalPipe::~SignalPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
  g_write_fd.store(-1);
  ::close(read_fd_);
  ::close(write_fd_);
}

std::optional<int> SignalPipe::drain() {
  std::optional<int> last;
  unsigned char buffer[64];
  for (;;) {
    const auto count = ::read(read_fd_, buffer, sizeof buffer);
    if (count > 0) {
      // Only the newest byte is kept, so two SIGINTs followed by a SIGTERM answer SIGTERM.
      last = buffer[count - 1];
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return last;
  }
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal_number);
  }
}

}  // namespace corvane
