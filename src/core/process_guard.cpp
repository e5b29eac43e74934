#include "core/process_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace corvane::core {
namespace {

// Descriptors of the child's side are moved above the four numbers they are
// dup2'ed to, so no dup2 is ever a same-number no-op that keeps close-on-exec.
constexpr int kSpawnFloor = 10;

std::string system_text(int error) { return std::strerror(error); }

std::expected<std::array<UniqueFd, 2>, int> cloexec_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  return std::array<UniqueFd, 2>{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::expected<UniqueFd, int> raised_copy(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kSpawnFloor);
  if (copy < 0) return std::unexpected(errno);
  return UniqueFd(copy);
}

// Owns the spawn attributes and file actions for the duration of one spawn.
class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Default dispositions and an empty signal mask, whatever the host's threads use.
  int reset_signals() {
    sigset_t all;
    sigset_t none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    if (const int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
    if (const int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) return error;
    return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  int place(int fd, int target) { return ::posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  int close_from(int first) { return ::posix_spawn_file_actions_addclosefrom_np(&actions_, first); }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::filesystem::path installed_guard_program() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : exe.parent_path()) / "corvane-core-guard";
}

std::expected<ProcessGuard::Started, std::string> ProcessGuard::start(const GuardStart& start, int core_stdout_write,
                                                                      int core_stderr_write) {
  auto control = cloexec_pipe();
  if (!control) return std::unexpected(system_text(control.error()));
  auto reports = cloexec_pipe();
  if (!reports) return std::unexpected(system_text(reports.error()));

  auto control_read = raised_copy((*control)[0].get());
  auto stdout_write = raised_copy(core_stdout_write);
  auto stderr_write = raised_copy(core_stderr_write);
  auto report_write = raised_copy((*reports)[1].get());
  for (const auto* copy : {&control_read, &stdout_write, &stderr_write, &report_write}) {
    if (!*copy) return std::unexpected(system_text(copy->error()));
  }
  (*control)[0].reset();
  (*reports)[1].reset();

  SpawnSettings settings;
  int error = settings.reset_signals();
  if (!error) error = settings.place(control_read->get(), guard::kControlFd);
  if (!error) error = settings.place(stdout_write->get(), guard::kCoreStdoutFd);
  if (!error) error = settings.place(stderr_write->get(), guard::kCoreStderrFd);
  if (!error) error = settings.place(report_write->get(), guard::kReportFd);
  if (!error) error = settings.close_from(guard::kReportFd + 1);
  if (error) return std::unexpected(system_text(error));

  std::vector<std::string> arguments{start.guard_program.string(), start.core_program.string(),
                                     start.working_directory.string()};
  arguments.insert(arguments.end(), start.core_arguments.begin(), start.core_arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (const auto& [name, value] : start.environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  error = ::posix_spawn(&pid, start.guard_program.c_str(), settings.actions(), settings.attributes(), argv.data(),
                        envp.data());
  if (error) return std::unexpected(system_text(error));

  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  UniqueFd report_read = std::move((*reports)[0]);
  ::fcntl(report_read.get(), F_SETFL, ::fcntl(report_read.get(), F_GETFL) | O_NONBLOCK);
  return Started{std::shared_ptr<ProcessGuard>(new ProcessGuard(pid, std::move((*control)[1]), std::move(pidfd))),
                 std::move(report_read)};
}

ProcessGuard::~ProcessGuard() {
  control_.reset();
  try_reap();
}

bool ProcessGuard::send(guard::Command command) {
  if (!control_) return false;
  // A guard that is gone must not end the host with SIGPIPE: block it for this
  // thread and take back a SIGPIPE that the failed write left pending.
  sigset_t pipe_signal;
  sigset_t previous;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const char byte = static_cast<char>(command);
  ssize_t written = 0;
  while ((written = ::write(control_.get(), &byte, 1)) < 0 && errno == EINTR) {
  }
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec no_wait{0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written == 1;
}

bool ProcessGuard::try_reap() {
  if (reaped_) return true;
  int status = 0;
  const pid_t result = ::waitpid(pid_, &status, WNOHANG);
  if (result == pid_ || (result < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

bool ProcessGuard::close_and_reap(std::chrono::milliseconds wait) {
  control_.reset();
  if (try_reap()) return true;
  if (pidfd_) {
    pollfd ended{pidfd_.get(), POLLIN, 0};
    while (::poll(&ended, 1, static_cast<int>(wait.count())) < 0 && errno == EINTR) {
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!try_reap() && std::chrono::steady_clock::now() < deadline) ::usleep(2000);
  }
  return try_reap();
}

}  // namespace corvane::core
