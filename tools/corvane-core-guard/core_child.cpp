/*
 * Runs in the forked child before the core exists. It joins a new process group and arms SIGKILL
 * for the guard's death. It restores default signals, points stdin at /dev/null, changes
 * directory, closes stray descriptors and execs the core. Each failed step sends its step and
 * errno through the pipe and exits 127. The pipe is close-on-exec, so after a successful exec the
 * guard reads end of file.
 */
#include "core_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace corvane_guard {
namespace {

// The write is retried on EINTR so the record reaches the guard, and _exit skips the atexit
// handlers and stdio buffers copied from the parent.
[[noreturn]] void fail(int failure_fd, guard::ChildStep step, int error) {
  const ChildFailure failure{static_cast<std::uint64_t>(step), error};
  while (::write(failure_fd, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Closes every descriptor from 3 up except `keep` (the exec pipe, close-on-exec).
bool close_other_descriptors(int keep) {
  const auto close_range = [](unsigned first, unsigned last) {
    if (first > last) return true;
    if (::syscall(SYS_close_range, first, last, 0) == 0) return true;
    // Closing one by one happens only when the kernel lacks close_range; any other error fails the
    // step.
    if (errno != ENOSYS) return false;
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd <= last && fd < limit; ++fd) ::close(static_cast<int>(fd));
    return true;
  };
  // Two ranges step around `keep`: with keep 5 they are 3..4 and 6..UINT_MAX. With keep 3 the
  // first range 3..2 is empty and counts as success.
  return close_range(3, static_cast<unsigned>(keep) - 1) && close_range(static_cast<unsigned>(keep) + 1, ~0U);
}

}  // namespace

void become_core(pid_t guard_pid, int failure_fd, const char* program, const char* working_directory,
                 char* const core_argv[]) {
  if (::setpgid(0, 0) != 0) fail(failure_fd, guard::ChildStep::ProcessGroup, errno);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(failure_fd, guard::ChildStep::DeathSignal, errno);
  // The guard may have died before the death signal was armed.
  if (::getppid() != guard_pid) ::_exit(127);

  // The guard ignores and blocks signals of its own; the core starts with defaults.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int null_input = ::open("/dev/null", O_RDONLY);
  if (null_input < 0) fail(failure_fd, guard::ChildStep::NullInput, errno);
  // If stdin was closed, open already returned 0, so there is nothing to dup and the descriptor
  // must stay open.
  if (null_input != 0) {
    if (::dup2(null_input, 0) < 0) fail(failure_fd, guard::ChildStep::NullInput, errno);
    ::close(null_input);
  }
  if (::chdir(working_directory) != 0) fail(failure_fd, guard::ChildStep::WorkingDirectory, errno);
  if (!close_other_descriptors(failure_fd)) fail(failure_fd, guard::ChildStep::CloseDescriptors, errno);

  ::execve(program, core_argv, environ);
  fail(failure_fd, guard::ChildStep::Exec, errno);
}

}  // namespace corvane_guard
