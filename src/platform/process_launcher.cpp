/*
 * Starts child processes through fork and execve, and holds them through a pid and a pidfd.
 * launch_process turns the options into a ChildPlan before forking, so the child only makes system
 * calls. The forked child resets its signals, applies session, death signal and directory, places
 * its descriptors and tries each program candidate. Any failed step writes a ChildReport to a
 * close-on-exec pipe and exits 127. The parent reads that pipe: end of file means exec succeeded,
 * a full report means the step failed and the child is reaped at once. ChildProcess caches the
 * wait status in status_, so a pid is reaped at most once.
 */
#include "platform/process_launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace corvane::platform {
namespace {

// What a child that could not exec reports through its close-on-exec pipe.
enum class ChildStep : int { Session = 1, DeathSignal, Directory, Descriptors, Exec };
// Fixed size and smaller than PIPE_BUF, so the one write in child_fails reaches the parent whole.
struct ChildReport {
  int step = 0;
  int error = 0;
};

std::string system_text(int error) { return std::strerror(error); }

LaunchError invalid(std::string text) { return LaunchError{LaunchFailure::InvalidOptions, 0, std::move(text)}; }
LaunchError system_failure(int error) { return LaunchError{LaunchFailure::System, error, system_text(error)}; }

// Everything the child needs, built before the fork: after it the child may
// only make system calls (another thread may hold the allocator's lock).
struct ChildPlan {
  std::vector<std::string> candidates;  // the program's paths to try, in order
  std::vector<std::string> argv_text;
  std::vector<std::string> environment_text;
  std::vector<char*> argv;
  std::vector<char*> envp;  // empty: the host's environ
  std::string directory;    // empty: stay
  std::vector<PassedDescriptor> descriptors;
  std::vector<char> is_target;  // by child descriptor number, 0..max target
  // Starts at 2, so the closing passes in place_descriptors begin at 3 or above and never touch
  // the standard streams.
  int max_target = 2;
  int floor = 3;  // every raised copy lands at or above it, above all sources and targets
  bool new_session = false;
  int death_signal = 0;
  bool null_stdio = true;
  // The host's pid, taken before the fork, so the child can tell whether it was reparented before
  // its death signal was armed.
  pid_t parent = 0;
};

// An empty PATH entry stands for the current directory, as with execvp; with PATH "/usr/bin::/bin"
// and program "ls" the candidates are "/usr/bin/ls", "./ls" and "/bin/ls".
std::vector<std::string> program_candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string_view search = path ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  // "<=" lets a trailing colon yield one more, empty entry: "a:" gives "a/ls" and then "./ls".
  while (start <= search.size()) {
    const std::size_t end = std::min(search.find(':', start), search.size());
    const std::string_view directory = search.substr(start, end - start);
    candidates.push_back((directory.empty() ? std::string(".") : std::string(directory)) + "/" + program);
    start = end + 1;
  }
  return candidates;
}

std::expected<ChildPlan, LaunchError> plan_child(const LaunchOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return std::unexpected(invalid("no program to start"));
  ChildPlan plan;
  plan.candidates = program_candidates(options.argv.front());
  plan.argv_text = options.argv;
  // These pointers stay valid when the plan is moved into the result, because moving a vector
  // keeps its elements where they are; a copy of the plan would point into the old strings.
  for (auto& argument : plan.argv_text) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  if (options.environment) {
    plan.environment_text = *options.environment;
    for (auto& entry : plan.environment_text) plan.envp.push_back(entry.data());
    plan.envp.push_back(nullptr);
  }
  if (options.working_directory) plan.directory = options.working_directory->string();
  plan.descriptors = options.descriptors;
  int highest = 2;
  for (const auto& passed : options.descriptors) {
    if (passed.host_fd < 0 || passed.child_fd < 0) return std::unexpected(invalid("a descriptor number is negative"));
    highest = std::max({highest, passed.host_fd, passed.child_fd});
    plan.max_target = std::max(plan.max_target, passed.child_fd);
  }
  plan.is_target.assign(static_cast<std::size_t>(plan.max_target) + 1, 0);
  for (const auto& passed : options.descriptors) {
    auto& mark = plan.is_target[static_cast<std::size_t>(passed.child_fd)];
    // Only child numbers must be distinct; one host descriptor may be passed under several
    // numbers.
    if (mark) return std::unexpected(invalid("a child descriptor is named twice"));
    mark = 1;
  }
  // With descriptors {7 to 0} and {9 to 1}, highest is 9 and floor is 10, while max_target stays
  // 2.
  plan.floor = highest + 1;
  plan.new_session = options.new_session;
  plan.death_signal = options.parent_death_signal.value_or(0);
  plan.null_stdio = options.null_stdio;
  plan.parent = ::getpid();
  return plan;
}

// _exit skips atexit handlers and the stdio buffers the child inherited from the host.
[[noreturn]] void child_fails(int report_fd, ChildStep step, int error) {
  const ChildReport report{static_cast<int>(step), error};
  while (::write(report_fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Uses close_range when the kernel has it. Otherwise it closes one number at a time up to the soft
// RLIMIT_NOFILE, capped at 2^20, or up to 65536 when the limit is unknown or infinite.
void close_span(unsigned first, unsigned last) {
  // Empty when the report descriptor sits right above max_target, as in close_span(3, 2).
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  rlimit limit{};
  const unsigned open_max = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                ? static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20))
                                : 65536u;
  for (unsigned fd = first; fd <= last && fd < open_max; ++fd) ::close(static_cast<int>(fd));
}

// Raises every source above all numbers in play first, so that no placement
// overwrites a source another placement still needs and no dup2 is a
// same-number no-op that would keep close-on-exec.
void place_descriptors(const ChildPlan& plan, int report_fd) {
  // A fixed array, since the child must not allocate.
  int raised[1024];
  const std::size_t count = plan.descriptors.size();
  if (count > 1024) child_fails(report_fd, ChildStep::Descriptors, EMFILE);
  for (std::size_t i = 0; i < count; ++i) {
    // Swapping {3 to 4} and {4 to 3} with floor 5 raises copies 5 and 6, then dup2(5, 4) and
    // dup2(6, 3). Placing 3 onto 4 directly would have destroyed the second source.
    raised[i] = ::fcntl(plan.descriptors[i].host_fd, F_DUPFD, plan.floor);
    if (raised[i] < 0) child_fails(report_fd, ChildStep::Descriptors, errno);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // dup2 onto a different number leaves the new descriptor without close-on-exec, so sources
    // opened with O_CLOEXEC still survive the exec.
    if (::dup2(raised[i], plan.descriptors[i].child_fd) < 0) child_fails(report_fd, ChildStep::Descriptors, errno);
  }
  if (plan.null_stdio) {
    for (int fd = 0; fd <= 2; ++fd) {
      // A stream a passed descriptor already fills keeps it.
      if (fd <= plan.max_target && plan.is_target[static_cast<std::size_t>(fd)]) continue;
      // open takes the lowest free number, so a standard stream closed in the host is reopened in
      // place and needs no dup2.
      const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd < 0) child_fails(report_fd, ChildStep::Descriptors, errno);
      if (null_fd != fd) {
        if (::dup2(null_fd, fd) < 0) child_fails(report_fd, ChildStep::Descriptors, errno);
        // Only close it when it is not one of the numbers this loop still fills.
        if (null_fd > 2) ::close(null_fd);
      }
    }
  }
  for (int fd = 3; fd <= plan.max_target; ++fd) {
    if (!plan.is_target[static_cast<std::size_t>(fd)] && fd != report_fd) ::close(fd);
  }
  const auto report = static_cast<unsigned>(report_fd);
  // Closes everything above the targets except the report pipe, including the raised copies, which
  // all lie at or above floor.
  close_span(static_cast<unsigned>(plan.max_target) + 1, report - 1);
  close_span(report + 1, ~0u);
}

// Handlers inherited from the host are reset here, and an ignored disposition would otherwise
// survive exec. An example is the SIGPIPE that piped children ignore. The mask is emptied because
// the parent blocked every signal around the fork.
[[noreturn]] void run_child(const ChildPlan& plan, int report_fd) {
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(number, &standard, nullptr);  // fails harmlessly for KILL, STOP and libc's own
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.new_session && ::setsid() < 0) child_fails(report_fd, ChildStep::Session, errno);
  if (plan.death_signal != 0) {
    if (::prctl(PR_SET_PDEATHSIG, plan.death_signal) != 0) child_fails(report_fd, ChildStep::DeathSignal, errno);
    // The launching thread may have ended before the signal was armed.
    if (::getppid() != plan.parent) ::raise(plan.death_signal);
  }
  // Runs before exec, so relative candidates such as "./ls" resolve in the new directory.
  if (!plan.directory.empty() && ::chdir(plan.directory.c_str()) != 0) {
    child_fails(report_fd, ChildStep::Directory, errno);
  }
  place_descriptors(plan, report_fd);

  // An environment given as an empty vector still holds the terminating null, so the child gets no
  // variables rather than the host's.
  char** envp = plan.envp.empty() ? environ : const_cast<char**>(plan.envp.data());
  int error = ENOENT;
  bool denied = false;
  for (const auto& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), envp);
    error = errno;
    if (error == EACCES) denied = true;
    // Errors that only mean "not in this directory" move on to the next candidate; any other, such
    // as ENOEXEC or E2BIG, ends the search and is reported.
    if (error != EACCES && error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV &&
        error != ETIMEDOUT) {
      break;
    }
  }
  // If "/usr/bin/x" exists but is not executable and "/bin/x" is missing, the report is EACCES
  // rather than the last ENOENT.
  if (denied && (error == ENOENT || error == ENOTDIR)) error = EACCES;
  child_fails(report_fd, ChildStep::Exec, error);
}

LaunchError child_error(const ChildReport& report) {
  const auto step = static_cast<ChildStep>(report.step);
  return LaunchError{step == ChildStep::Exec ? LaunchFailure::Exec : LaunchFailure::ChildSetup, report.error,
                     system_text(report.error)};
}

// Only called after a report, when the child is already on its way to _exit, so the blocking wait
// is short.
void reap_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<ChildProcess, LaunchError> launch_process(const LaunchOptions& options) {
  auto plan = plan_child(options);
  if (!plan) return std::unexpected(plan.error());

  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return std::unexpected(system_failure(errno));
  // The child's end sits above every number in play, so that placing descriptors never touches it.
  const int report_write = ::fcntl(report_pipe[1], F_DUPFD_CLOEXEC, plan->floor);
  // Saved before close can overwrite errno.
  const int raise_error = errno;
  ::close(report_pipe[1]);
  if (report_write < 0) {
    ::close(report_pipe[0]);
    return std::unexpected(system_failure(raise_error));
  }

  // No handler of the host may run in the child before it has reset them.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  // Only this thread is copied into the child, and it inherits the full mask set just above.
  const pid_t pid = ::fork();
  if (pid == 0) run_child(*plan, report_write);
  // Saved before pthread_sigmask and close can overwrite errno.
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report_write);
  if (pid < 0) {
    ::close(report_pipe[0]);
    return std::unexpected(system_failure(fork_error));
  }

  ChildReport report{};
  ssize_t got = 0;
  while ((got = ::read(report_pipe[0], &report, sizeof report)) < 0 && errno == EINTR) {
  }
  ::close(report_pipe[0]);
  // Zero bytes means every write end closed, as exec does through close-on-exec.
  if (got == static_cast<ssize_t>(sizeof report)) {
    reap_blocking(pid);
    return std::unexpected(child_error(report));
  }
  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // The pidfd is -1 when pidfd_open fails; ChildProcess then falls back to the pid in signal and
  // wait_for.
  return ChildProcess(pid, pidfd);
}

// A child killed by a signal, or recorded as ended by another reaper with code 255, is told apart
// only here.
std::optional<int> exit_code(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return std::nullopt;
}

// The source keeps pid -1, so its destructor neither waits nor closes anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)), status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The old child is reaped only if it has already ended; one still running is left alone.
    if (pid_ > 0) try_wait();
    close_pidfd();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) try_wait();
  close_pidfd();
}

void ChildProcess::close_pidfd() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

std::optional<int> ChildProcess::try_wait() {
  // Once a status is cached, waitpid is never called again for a pid the system may have reused.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  pid_t result = 0;
  while ((result = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // A result of 0 means the child is still running, and status_ stays empty.
  if (result == pid_) status_ = status;
  // Someone else reaped it (the host never does): it has ended, how is unknown.
  if (result < 0 && errno == ECHILD) status_ = W_EXITCODE(255, 0);
  return status_;
}

// Each round polls the pidfd until the remaining time runs out, or sleeps 2 ms when there is none.
// A limit of 0 tries once and returns none for a running child.
std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (try_wait()) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!try_wait()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd_ >= 0) {
      pollfd ended{pidfd_, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
    }
  }
  return status_;
}

int ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(0);
  int status = 0;
  pid_t result = 0;
  while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  // A failed waitpid, such as ECHILD, is recorded as exit code 255.
  status_ = result == pid_ ? status : W_EXITCODE(255, 0);
  return *status_;
}

// After reaping it returns false rather than signalling a pid that may have been reused.
// pidfd_send_signal reaches this exact process even then.
bool ChildProcess::signal(int number) {
  if (status_ || pid_ <= 0) return false;
  if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0) == 0;
  return ::kill(pid_, number) == 0;
}

}  // namespace corvane::platform
