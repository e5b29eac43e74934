/*
 * Starts the guard program that runs the core, and sends it one-byte commands over a control pipe.
 * start makes two close-on-exec pipes and launches the guard with the read end of the control
 * pipe, the write end of the reports pipe and the core's output descriptors at fixed numbers. It
 * then closes the parent's copies of those child ends and returns the non-blocking read end of the
 * reports pipe. The ProcessGuard keeps the child and the control write end; close_and_reap and the
 * destructor close that end before they wait for the child.
 */
#include "core/process_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace corvane::core {
namespace {

std::string system_text(int error) { return std::strerror(error); }

std::expected<std::array<UniqueFd, 2>, int> cloexec_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  return std::array<UniqueFd, 2>{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace

// Example: an executable at /opt/a/bin/app gives /opt/a/bin/corvane-core-guard; if /proc/self/exe
// cannot be read, the path is relative to ".".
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

  platform::LaunchOptions options;
  // Order: guard program, core program, working directory, then the core's own arguments.
  options.argv = {start.guard_program.string(), start.core_program.string(), start.working_directory.string()};
  options.argv.insert(options.argv.end(), start.core_arguments.begin(), start.core_arguments.end());
  std::vector<std::string> variables;
  for (const auto& [name, value] : start.environment) variables.push_back(name + "=" + value);
  options.environment = std::move(variables);
  options.descriptors = {{(*control)[0].get(), guard::kControlFd},
                         {core_stdout_write, guard::kCoreStdoutFd},
                         {core_stderr_write, guard::kCoreStderrFd},
                         {(*reports)[1].get(), guard::kReportFd}};
  auto child = platform::launch_process(options);
  if (!child) return std::unexpected(child.error().text);
  (*control)[0].reset();
  (*reports)[1].reset();

  // Closing the parent's child ends above means the reports pipe reads end of file once every
  // write end held by the guard side is closed; non-blocking keeps a reader from stalling
  // meanwhile.
  UniqueFd report_read = std::move((*reports)[0]);
  ::fcntl(report_read.get(), F_SETFL, ::fcntl(report_read.get(), F_GETFL) | O_NONBLOCK);
  return Started{std::shared_ptr<ProcessGuard>(new ProcessGuard(std::move(*child), std::move((*control)[1]))),
                 std::move(report_read)};
}

ProcessGuard::~ProcessGuard() {
  control_.reset();
  child_.try_wait();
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
  // errno is saved before sigtimedwait and pthread_sigmask can change it.
  const int error = errno;
  // Only a write that failed with EPIPE leaves a SIGPIPE pending; a zero timeout takes it without
  // waiting, so restoring the mask delivers nothing.
  if (written < 0 && error == EPIPE) {
    const timespec no_wait{0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written == 1;
}

// True only when the child ended within `wait`.
bool ProcessGuard::close_and_reap(std::chrono::milliseconds wait) {
  control_.reset();
  return child_.wait_for(wait).has_value();
}

}  // namespace corvane::core
