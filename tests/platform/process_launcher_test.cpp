/*
 * Tests launch_process against real children and asserts what each child actually holds: its
 * descriptors, environment, directory, session and signal state, and the error reported when it
 * cannot start. Most tests run /bin/sh and read what it prints through a pipe that run_captured
 * installs as the child's descriptor 1, then compare the lines as a set. The later tests cover
 * waiting: with a timeout, through a parent-death signal, and as a coroutine on an io_context.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_exit.hpp"
#include "platform/process_launcher.hpp"
#include "support/temp_dir.hpp"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// Runs the program with its standard output on a pipe and answers what it wrote.
struct Captured {
  std::string output;
  int status = -1;
};

// Options are taken by value so the pipe can be appended without changing the caller's descriptor
// list.
Captured run_captured(LaunchOptions options) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  options.descriptors.push_back({ends[1], 1});
  // The parent closes its own write end right after launching, so the read loop below sees end of
  // file once the child exits instead of waiting on the parent's copy.
  auto child = launch_process(options);
  ::close(ends[1]);
  Captured result;
  if (!child) {
    ::close(ends[0]);
    ADD_FAILURE() << child.error().text;
    return result;
  }
  char buffer[4096];
  // Reads to end of file, retrying on EINTR, and waits for the child only afterwards, so the child
  // never blocks on a full pipe that nobody drains.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  result.status = child->wait();
  return result;
}

// Non-empty lines as a set, so output is compared without depending on its order.
std::set<std::string> lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.insert(line);
  }
  return out;
}

// A descriptor of the host at a chosen number, open on a file of the temp dir,
// without close-on-exec (the launcher must not depend on it being set).
int open_at(const std::filesystem::path& file, int number) {
  std::ofstream(file) << "x";
  const int fd = ::open(file.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::dup2(fd, number), number);
  ::close(fd);
  return number;
}

TEST(ProcessLauncher, ChildHoldsExactlyTheNamedDescriptorsAtTheirNumbers) {
  test::TempDir dir;
  // Two sources that are each other's target, and one the child must never see.
  const int a = open_at(dir.path() / "a", 150);
  const int b = open_at(dir.path() / "b", 151);
  const int stray = open_at(dir.path() / "stray", 152);
  // find lists the descriptors of the shell, which holds just what it was given.
  const auto seen = run_captured({.argv = {"/bin/sh", "-c", "find /proc/$$/fd -mindepth 1 -printf '%f %l\\n'; true"},
                                  .descriptors = {{a, 151}, {b, 150}}});
  ::close(a);
  ::close(b);
  ::close(stray);
  // The trailing true in the command keeps the shell from handing its process over to find, so
  // /proc/$$/fd lists the shell's own descriptors.
  EXPECT_EQ(exit_code(seen.status), 0);
  std::set<std::string> fds = lines(seen.output);
  std::set<std::string> others;
  bool pipe_on_1 = false;
  // Descriptor 1 is the pipe, whose link text varies, so it is matched by prefix. Every other line
  // must equal the expected set exactly, which also shows that 152 never reached the child.
  for (const auto& line : fds) {
    if (line.starts_with("1 pipe:")) {
      pipe_on_1 = true;
      continue;
    }
    others.insert(line);
  }
  EXPECT_TRUE(pipe_on_1) << seen.output;
  // Descriptors 0 and 2, which the options leave unnamed, are expected on /dev/null, and 150 and
  // 151 carry each other's files.
  const std::set<std::string> expected = {"0 /dev/null", "2 /dev/null", "150 " + (dir.path() / "b").string(),
                                          "151 " + (dir.path() / "a").string()};
  EXPECT_EQ(others, expected) << seen.output;
}

TEST(ProcessLauncher, EnvironmentDirectorySessionAndStreams) {
  test::TempDir dir;
  // env prints its environment exactly; the shell would add a PATH of its own.
  const std::string probe =
      "/usr/bin/env | grep -E '^(CORVANE_PROBE|PATH)=' | sort; echo \"dir=$(pwd -P)\"; "
      "set -- $(cat /proc/$$/stat | sed 's/^.*) //'); echo \"leader=$([ \"$4\" = $$ ] && echo yes || echo no)\"";
  // In the probe, sed removes everything through the command name's closing parenthesis, so set --
  // makes $1 the state, $2 the parent, $3 the process group and $4 the session id. The shell leads
  // its session exactly when $4 equals its own pid.
  struct Case {
    std::string why;
    LaunchOptions options;
    std::set<std::string> expected;
  };
  // Both directories are canonical because pwd -P prints the path with symbolic links resolved.
  const std::string host_dir = std::filesystem::canonical(std::filesystem::current_path()).string();
  const std::string dir_text = std::filesystem::canonical(dir.path()).string();
  ::setenv("CORVANE_PROBE", "host", 1);
  // The default case inherits the host's CORVANE_PROBE and PATH. The second case expects no PATH
  // line, since an exact environment holds only the entries given.
  const std::vector<Case> cases = {
      {"defaults: the host's environment and directory, same session",
       {.argv = {"/bin/sh", "-c", probe}},
       {"CORVANE_PROBE=host", "PATH=" + std::string(std::getenv("PATH")), "dir=" + host_dir, "leader=no"}},
      {"an exact environment, another directory, a new session",
       {.argv = {"/bin/sh", "-c", probe},
        .environment = std::vector<std::string>{"CORVANE_PROBE=given"},
        .working_directory = dir.path(),
        .new_session = true},
       {"CORVANE_PROBE=given", "dir=" + dir_text, "leader=yes"}},
  };
  for (const auto& c : cases) {
    const auto seen = run_captured(c.options);
    EXPECT_EQ(lines(seen.output), c.expected) << c.why;
  }
  ::unsetenv("CORVANE_PROBE");
}

TEST(ProcessLauncher, ReportsWhatCouldNotStartWithTheSystemsWords) {
  test::TempDir dir;
  const auto not_executable = dir.path() / "plain";
  // Created without an execute bit, so running it fails with EACCES.
  std::ofstream(not_executable) << "#!/bin/sh\n";
  struct Case {
    std::string why;
    LaunchOptions options;
    LaunchFailure kind;
    int error;
  };
  // Missing programs and a file that cannot be executed fail as Exec with the system's errno. A
  // missing directory, or descriptor 987 that was never opened, fails as ChildSetup. An empty argv
  // or a child number named twice is rejected as InvalidOptions with no system error.
  const std::vector<Case> cases = {
      {"missing program by path", {.argv = {(dir.path() / "absent").string()}}, LaunchFailure::Exec, ENOENT},
      {"missing program on PATH", {.argv = {"corvane-no-such-program"}}, LaunchFailure::Exec, ENOENT},
      {"not executable", {.argv = {not_executable.string()}}, LaunchFailure::Exec, EACCES},
      {"missing directory",
       {.argv = {"/bin/true"}, .working_directory = dir.path() / "absent"},
       LaunchFailure::ChildSetup,
       ENOENT},
      {"closed descriptor", {.argv = {"/bin/true"}, .descriptors = {{987, 3}}}, LaunchFailure::ChildSetup, EBADF},
      {"no program", {.argv = {}}, LaunchFailure::InvalidOptions, 0},
      {"a child number named twice", {.argv = {"/bin/true"}, .descriptors = {{0, 3}, {1, 3}}},
       LaunchFailure::InvalidOptions, 0},
  };
  for (const auto& c : cases) {
    const auto started = launch_process(c.options);
    ASSERT_FALSE(started) << c.why;
    EXPECT_EQ(started.error().kind, c.kind) << c.why;
    EXPECT_EQ(started.error().system_error, c.error) << c.why;
    // The text must equal strerror only when there is a system error; otherwise it only has to be
    // non-empty.
    if (c.error != 0) {
      EXPECT_EQ(started.error().text, std::strerror(c.error)) << c.why;
    }
    EXPECT_FALSE(started.error().text.empty()) << c.why;
  }
  // Failed starts leave no child behind to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Answers the rest of the named line of /proc/<pid>/status, including the tab after the colon,
// which is why the expected values start with a tab; an absent name gives an empty string.
std::string status_line(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
  }
  return {};
}

TEST(ProcessLauncher, ChildStartsWithDefaultSignalsAndCanBeSignalled) {
  // The host's blocked and ignored signals must not reach the child.
  sigset_t blocked;
  sigset_t previous;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  // The host blocks SIGTERM and ignores SIGPIPE only around the launch and restores both
  // afterwards. The child's all-zero masks therefore show that the launcher reset this state
  // rather than letting the child inherit it.
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  auto child = launch_process({.argv = {"/bin/sleep", "30"}});
  ::signal(SIGPIPE, old_pipe);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(child) << child.error().text;
  EXPECT_EQ(status_line(child->pid(), "SigBlk"), "\t0000000000000000");
  EXPECT_EQ(status_line(child->pid(), "SigIgn"), "\t0000000000000000");
  // A 50 ms wait that times out shows sleep is still running before the signal is sent.
  EXPECT_FALSE(child->wait_for(50ms));
  EXPECT_TRUE(child->signal(SIGTERM));
  const auto status = child->wait_for(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_FALSE(child->signal(SIGTERM)) << "a reaped child is never signalled again";
}

TEST(ProcessLauncher, DeathSignalArrivesWhenTheLaunchingThreadEnds) {
  std::optional<ChildProcess> child;
  std::thread launcher([&] {
    // The child gets SIGKILL as its parent-death signal on a thread that then ends; the test
    // expects SIGKILL to end it within 10 s, long before sleep's 30 s are up.
    auto started = launch_process({.argv = {"/bin/sleep", "30"}, .parent_death_signal = SIGKILL});
    if (started) child.emplace(std::move(*started));
  });
  launcher.join();
  ASSERT_TRUE(child);
  const auto status = child->wait_for(10s);
  ASSERT_TRUE(status) << "the child outlived the thread that started it";
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

TEST(ProcessLauncher, ExitIsAwaitedOnTheExecutor) {
  boost::asio::io_context io;
  auto child = launch_process({.argv = {"/bin/sh", "-c", "sleep 0.2; exit 3"}});
  ASSERT_TRUE(child);
  // use_future lets the test take the coroutine's result after io.run returns, which happens once
  // the coroutine has finished.
  auto status = boost::asio::co_spawn(io, async_wait_exit(*child), boost::asio::use_future);
  io.run();
  const auto ended = status.get();
  ASSERT_TRUE(ended);
  EXPECT_EQ(exit_code(*ended), 3);
  // try_wait afterwards gives the same status, so the reaped result is kept for later calls.
  EXPECT_EQ(child->try_wait(), ended);
}

}  // namespace
}  // namespace corvane::platform
