/*
 * Starts a helper program through spawn_child with its output and error on two pipes, reads both
 * to end of stream and collects its exit status. RunningProgram owns the pid and the read ends.
 * finish releases them, also from the destructor after SIGKILL, and leaves pid -1.
 */
#include "support/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "support/spawn_child.hpp"

extern char** environ;

namespace corvane::test {
namespace {

// Starts from this process's environment unless clear_env is set. Overrides win, nullopt removes a
// name, and entries without '=' are dropped. The map yields one sorted entry per name.
std::vector<std::string> build_env(const ProgramOptions& options) {
  std::map<std::string, std::string> vars;
  if (!options.clear_env) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

RunningProgram start_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  if (args.empty()) throw std::invalid_argument("start_program needs a program");
  int out[2];
  int err[2];
  // Close-on-exec keeps all four ends out of the program except the copies spawn_child puts on 1
  // and 2. The parent then closes its write ends, so its reads end once the child's copies close.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = spawn_child(
      {args[0], args, build_env(options), out[1], err[1], options.inherit_fds, options.working_dir});
  close(out[1]);
  close(err[1]);
  return RunningProgram(pid, out[0], err[0]);
}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)) {}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
}

void RunningProgram::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

bool RunningProgram::running() const {
  siginfo_t info{};
  // WNOWAIT leaves the child for finish to collect. si_pid stays 0 while the child has not ended,
  // and a failing waitid counts as not running.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

ProgramResult RunningProgram::finish() {
  ProgramResult result;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // Both pipes are drained in one poll loop, so a child that fills one pipe never stalls while the
  // other is read. End of stream, or a read error other than EINTR, closes that end.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  out_fd_ = err_fd_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

ProgramResult run_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  return start_program(args, options).finish();
}

}  // namespace corvane::test
