#include "net/browser_opener.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "log/log.hpp"

extern char** environ;

namespace corvane::net {
namespace {

constexpr const char* kOpener = "xdg-open";

struct SpawnAttributes {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "xdg-open exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
  return "xdg-open ended abnormally";
}

bool failed(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

// Waits on a pidfd without holding a thread, then collects the status.
boost::asio::awaitable<void> reap_opener(int pidfd, pid_t pid, std::string exit_warning_prefix) {
  boost::asio::posix::stream_descriptor handle(co_await boost::asio::this_coro::executor, pidfd);
  boost::system::error_code ignored;
  co_await handle.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                             boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failed(status)) log::warn(log::kTargetCommands, exit_warning_prefix + exit_text(status));
}

}  // namespace

std::expected<void, std::string> open_in_browser(AsyncRuntime& runtime, std::string_view url,
                                                 std::string exit_warning_prefix) {
  SpawnAttributes spawn;
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSID);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&spawn.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

  std::string url_text(url);
  std::string program(kOpener);
  char* argv[] = {program.data(), url_text.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, kOpener, &spawn.actions, &spawn.attributes, argv, environ);
  if (rc != 0) return std::unexpected(std::string(kOpener) + " could not be started: " + std::strerror(rc));

  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a pidfd the child is still collected, on a thread of the blocking pool.
    boost::asio::post(runtime.blocking(), [pid, prefix = std::move(exit_warning_prefix)] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (failed(status)) log::warn(log::kTargetCommands, prefix + exit_text(status));
    });
    return {};
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  spawn_detached(runtime, reap_opener(pidfd, pid, std::move(exit_warning_prefix)));
  return {};
}

std::expected<void, std::string> open_in_browser(const AppHandle& app, std::string_view url,
                                                 std::string exit_warning_prefix) {
  return open_in_browser(app->runtime(), url, std::move(exit_warning_prefix));
}

}  // namespace corvane::net
