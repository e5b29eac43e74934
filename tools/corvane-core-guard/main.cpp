// corvane-core-guard: started by the host for one launch of the research core
// (see core/guard_protocol.hpp for its descriptors, arguments and messages). It
// forks the core into a process tree of its own, tells the host the core's pid
// and start time, reports the core's exit, counts the tree on request, and kills
// the whole tree on request or when the host is gone, even after a SIGKILL of the
// host, which it notices as the end of the control pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core_child.hpp"
#include "process_tree.hpp"
#include "reports.hpp"

namespace corvane_guard {
namespace {

using guard::ReportKind;

[[noreturn]] void setup_failed(guard::SetupStep step, int error) {
  send_report(ReportKind::SetupFailed, error, static_cast<std::uint64_t>(step));
  std::_Exit(1);
}

// Field 22 of /proc/<pid>/stat (fields counted after the last ")"); 0 when unreadable.
std::uint64_t start_time_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string stat(buffer, static_cast<std::size_t>(n));
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // After ")" come field 3 (state) and onwards; field 22 is the 20th of them.
  const char* cursor = stat.c_str() + close + 1;
  for (int field = 3; field < 22; ++field) {
    while (*cursor == ' ') ++cursor;
    while (*cursor != ' ' && *cursor != '\0') ++cursor;
  }
  return std::strtoull(cursor, nullptr, 10);
}

void pause_briefly() {
  const timespec two_ms{0, 2'000'000};
  ::nanosleep(&two_ms, nullptr);
}

class Guard {
 public:
  explicit Guard(pid_t core) : core_(core) {}

  // Reaps whatever has ended below the guard. The core itself only once the host
  // has its identity: until then its pid must not be reused.
  void reap_ended() {
    if (!released_) return;
    int status = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (pid == core_) {
        core_reaped_ = true;
        send_report(ReportKind::Exited, status, 0);
      }
    }
  }

  void release() {
    released_ = true;
    reap_ended();
  }

  // Kills the core's process group and every descendant, reaps them, and repeats
  // until nothing is left below the guard.
  void kill_tree() {
    released_ = true;
    while (true) {
      // The group id stays the core's own while the core is unreaped.
      if (!core_reaped_) ::kill(-core_, SIGKILL);
      const auto alive = descendants_of(::getpid());
      for (const pid_t pid : alive) ::kill(pid, SIGKILL);
      reap_ended();
      if (alive.empty()) return;
      pause_briefly();
    }
  }

  std::uint64_t count() {
    reap_ended();
    std::uint64_t count = descendants_of(::getpid()).size();
#ifdef CORVANE_GUARD_NEVER_EMPTY
    count += 1;
#endif
    return count;
  }

 private:
  pid_t core_;
  bool released_ = false;
  bool core_reaped_ = false;
};

// Serves the host until the control pipe ends.
[[noreturn]] void serve(Guard& guard, int child_signals) {
  pollfd watched[2] = {{guard::kControlFd, POLLIN, 0}, {child_signals, POLLIN, 0}};
  while (true) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (::read(child_signals, &info, sizeof info) > 0) {
      }
      guard.reap_ended();
    }
    if (watched[0].revents == 0) continue;
    char command = 0;
    const ssize_t n = ::read(guard::kControlFd, &command, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    switch (static_cast<guard::Command>(command)) {
      case guard::Command::Release:
        guard.release();
        break;
      case guard::Command::Kill:
        guard.kill_tree();
        break;
      case guard::Command::Count:
        send_report(ReportKind::Count, 0, guard.count());
        break;
    }
  }
  guard.kill_tree();
  std::_Exit(0);
}

}  // namespace
}  // namespace corvane_guard

int main(int argc, char** argv) {
  using namespace corvane_guard;
  using guard::SetupStep;
  // Without the report channel there is nobody to tell anything.
  if (::fcntl(guard::kReportFd, F_GETFD) < 0) return 70;
  if (argc < guard::kFirstCoreArgument) setup_failed(SetupStep::Arguments, EINVAL);

  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) setup_failed(SetupStep::Subreaper, errno);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    if (::sigaction(signal_number, &ignore, nullptr) != 0) setup_failed(SetupStep::Signals, errno);
  }
  sigset_t child_set;
  ::sigemptyset(&child_set);
  ::sigaddset(&child_set, SIGCHLD);
  if (::sigprocmask(SIG_BLOCK, &child_set, nullptr) != 0) setup_failed(SetupStep::Signals, errno);
  const int child_signals = ::signalfd(-1, &child_set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (child_signals < 0) setup_failed(SetupStep::Signals, errno);

  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) setup_failed(SetupStep::ExecPipe, errno);

  // The core's argv: the program, then its own arguments (argv[2] is its working directory).
  std::vector<char*> core_argv{argv[1]};
  for (int i = guard::kFirstCoreArgument; i < argc; ++i) core_argv.push_back(argv[i]);
  core_argv.push_back(nullptr);

  const pid_t guard_pid = ::getpid();
  const pid_t core = ::fork();
  if (core < 0) setup_failed(SetupStep::Fork, errno);
  if (core == 0) {
    ::close(exec_pipe[0]);
    become_core(guard_pid, exec_pipe[1], argv[1], argv[2], core_argv.data());
  }
  ::close(exec_pipe[1]);

  // The guard must not keep the core's output pipes open, or the host would never
  // see them end; /dev/null keeps the descriptor numbers taken.
  if (const int null_output = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null_output >= 0) {
    ::dup2(null_output, guard::kCoreStdoutFd);
    ::dup2(null_output, guard::kCoreStderrFd);
    ::close(null_output);
  }

  ChildFailure failure;
  ssize_t n = 0;
  while ((n = ::read(exec_pipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(exec_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (::waitpid(core, &status, 0) < 0 && errno == EINTR) {
    }
    send_report(guard::ReportKind::ExecFailed, failure.error, failure.step);
    return 0;
  }

  send_report(guard::ReportKind::Started, static_cast<std::int32_t>(core), start_time_of(core));
  Guard guard(core);
  serve(guard, child_signals);
}
