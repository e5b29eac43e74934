/*
 * Forks and execs one child as a SpawnSpec describes, building argv, envp and the stdin descriptor
 * before the fork.
 */
#include "support/spawn_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace corvane::test {

pid_t spawn_child(const SpawnSpec& spec) {
  if (spec.args.empty()) throw std::invalid_argument("a child needs its argv[0]");
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> env = spec.env;
  std::vector<char*> argv;
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Opened close-on-exec, so only its copy on standard input reaches the program. The parent
  // closes it after the fork, whether the fork failed or not.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("cannot open /dev/null");

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(spec.stdout_fd, STDOUT_FILENO);
    ::dup2(spec.stderr_fd, STDERR_FILENO);
    // Setting the descriptor flags to 0 clears close-on-exec in the child only, and the parent's
    // descriptors keep theirs.
    for (int fd : spec.inherit_fds) ::fcntl(fd, F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // 127 is also the exit status when exec fails, so the parent cannot tell a missing program
    // from a bad directory.
    if (!spec.working_dir.empty() && ::chdir(spec.working_dir.c_str()) != 0) ::_exit(127);
    ::execvpe(spec.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

}  // namespace corvane::test
