/*
 * Starts a child whose standard input and output are pipes, and wraps the host's pipe ends and a
 * copy of its pidfd in asio stream descriptors. launch_piped_child makes the pipes and lets
 * launch_process place the child's ends as 0 and 1. It then drops the host's copies of those ends.
 * wait_ended watches the pidfd copy, and kill_and_reap or the destructor ends the child, with
 * reaped_ keeping that to one time.
 */
#include "platform/piped_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/child_kill.hpp"

namespace corvane::platform {
namespace {

// A write to a child that has gone must answer EPIPE, not end the host.
void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

void close_all(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

PipedChild::~PipedChild() {
  if (!reaped_) kill_and_reap_child(process_);
}

boost::asio::awaitable<bool> PipedChild::wait_ended() {
  boost::system::error_code error;
  co_await ended_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                             boost::asio::redirect_error(boost::asio::use_awaitable, error));
  co_return !error;
}

std::expected<int, std::string> PipedChild::kill_and_reap() {
  // Set before the call, so the destructor does not repeat the kill even when this one reports an
  // error.
  reaped_ = true;
  if (auto error = kill_and_reap_child(process_)) return std::unexpected(std::move(*error));
  return process_.try_wait().value_or(0);
}

std::expected<PipedChild, PipedLaunchError> launch_piped_child(const boost::asio::any_io_executor& executor,
                                                               LaunchOptions options) {
  ignore_broken_pipes();
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  // Close-on-exec keeps these ends out of any other child; the child still gets its two ends,
  // since placing them with dup2 onto 0 and 1 clears the flag on the copies.
  if (::pipe2(to_child, O_CLOEXEC) != 0) {
    const int error = errno;
    return std::unexpected(
        PipedLaunchError{PipedLaunchFailure::NoInputPipe, LaunchFailure::System, std::strerror(error)});
  }
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    const int error = errno;
    close_all({to_child[0], to_child[1]});
    return std::unexpected(
        PipedLaunchError{PipedLaunchFailure::NoOutputPipe, LaunchFailure::System, std::strerror(error)});
  }
  options.descriptors = {{to_child[0], 0}, {from_child[1], 1}};
  options.null_stdio = true;  // standard error
  options.new_session = true;
  options.parent_death_signal = SIGKILL;
  auto child = launch_process(options);
  // Done on success and failure alike: while the host holds the child's write end, reads from
  // output() would never see end of file after the child exits.
  close_all({to_child[0], from_child[1]});
  if (!child) {
    close_all({to_child[1], from_child[0]});
    return std::unexpected(PipedLaunchError{PipedLaunchFailure::Start, child.error().kind, child.error().text});
  }
  // A separate descriptor, since the stream descriptor closes what it owns while ChildProcess
  // closes its own pidfd; numbering from 3 keeps it off the standard streams.
  const int ended = child->pidfd() >= 0 ? ::fcntl(child->pidfd(), F_DUPFD_CLOEXEC, 3) : -1;
  if (ended < 0) {
    kill_and_reap_child(*child);
    close_all({to_child[1], from_child[0]});
    return std::unexpected(
        PipedLaunchError{PipedLaunchFailure::NoPidfd, LaunchFailure::System, "the child has no pidfd"});
  }
  return PipedChild(std::move(*child), boost::asio::posix::stream_descriptor(executor, to_child[1]),
                    boost::asio::posix::stream_descriptor(executor, from_child[0]),
                    boost::asio::posix::stream_descriptor(executor, ended));
}

}  // namespace corvane::platform
