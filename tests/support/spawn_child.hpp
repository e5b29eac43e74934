#pragma once
// The one fork and exec of the test support: run_program's and ChildProcess's
// children start here, with standard input on /dev/null, standard output and
// error on the given descriptors, an empty signal mask (the test runner may
// block or ignore signals) and only the listed extra descriptors inherited.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

struct SpawnSpec {
  std::string program;            // a path, or a name looked up on PATH
  std::vector<std::string> args;  // argv, argv[0] included
  std::vector<std::string> env;   // "NAME=value", exactly the child's environment
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::vector<int> inherit_fds;  // close-on-exec cleared in the child only
  std::filesystem::path working_dir;  // empty: the parent's; a failing chdir ends the child with 127
};

// The child's pid; throws std::runtime_error when no child could be started.
pid_t spawn_child(const SpawnSpec& spec);

}  // namespace corvane::test
