// The process guard with real processes: the stand-in core, a child of it that
// ignores SIGTERM and a grandchild that left the session and was orphaned.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

#include "core/core_process.hpp"
#include "core/process_guard.hpp"
#include "guard_support.hpp"
#include "support/temp_dir.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::run_task;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  Pipe() {
    int ends[2];
    // O_CLOEXEC keeps both ends from being inherited across exec by programs started in this
    // process.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = UniqueFd(ends[0]);
    write = UniqueFd(ends[1]);
  }
};

// Reads the pipe to its end (or to the handshake's ready line).
std::string read_until_ready(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  // The loop stops once the text read so far holds the ready marker, or when read returns 0 at end
  // of stream or -1 on error.
  while (out.find("CORVANE_READY") == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

class GuardedStandin {
 public:
  // Starts the guard against a scenario file written into a fresh temporary data directory. That
  // directory is also the working directory unless one is given.
  explicit GuardedStandin(const nlohmann::json& scenario, std::filesystem::path guard = test::guard_program(),
                          std::filesystem::path program = test::standin_program(),
                          std::optional<std::filesystem::path> working_directory = std::nullopt) {
    test::write_scenario(data_.path(), scenario);
    GuardStart start{std::move(guard), std::move(program), working_directory.value_or(data_.path()),
                     {"--launch-id", "guard-test"}, {{"CORVANE_DATA_DIR", data_.path().string()}}};
    auto started = ProcessGuard::start(start, stdout_.write.get(), stderr_.write.get());
    EXPECT_TRUE(started.has_value()) << started.error();
    // Drops the test's own copies of the write ends, so that a read on the read end can reach end
    // of stream once the children close theirs.
    stdout_.write.reset();
    stderr_.write.reset();
    guard_ = std::move(started->guard);
    // io_ is declared before reports_ and core_, so it is built first and destroyed after the
    // objects that use its executor.
    reports_.emplace(io_.get_executor(), std::move(started->reports));
  }

  // Waits on io_ for the next guard report; a default Report comes back when the stream yields
  // none.
  guard::Report first_report() { return run_task(io_, reports_->next()).value_or(guard::Report{}); }

  // After a Started report: the core as the launcher keeps it.
  CoreProcess& core(const guard::Report& started) {
    // started.value is the core's pid. The pidfd is opened from this process, not handed over by
    // the guard.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, started.value, 0)));
    // The report stream is handed to the CoreProcess, so later reads such as exit waits and counts
    // go through the returned object.
    core_.emplace(static_cast<std::uint32_t>(started.value), started.extra, std::move(pidfd), std::move(*reports_));
    return *core_;
  }

  boost::asio::io_context& io() { return io_; }
  std::shared_ptr<ProcessGuard>& guard() { return guard_; }
  const std::filesystem::path& data_dir() const { return data_.path(); }
  int stdout_fd() const { return stdout_.read.get(); }

 private:
  test::TempDir data_;
  boost::asio::io_context io_;
  Pipe stdout_;
  Pipe stderr_;
  std::shared_ptr<ProcessGuard> guard_;
  std::optional<GuardReports> reports_;
  std::optional<CoreProcess> core_;
};

// The core's pid comes first, followed by each tree member that test::tree_members reads from the
// data directory.
std::vector<pid_t> tree_pids(const std::filesystem::path& data_dir, pid_t core) {
  std::vector<pid_t> pids{core};
  for (const auto& [role, pid] : test::tree_members(data_dir)) pids.push_back(pid);
  return pids;
}

TEST(ProcessGuard, KillProvesTheWholeTreeGone) {
  GuardedStandin run(nlohmann::json{{"default", {{"spawn_tree", true}}}});
  const auto started = run.first_report();
  ASSERT_EQ(started.kind, static_cast<std::uint32_t>(guard::ReportKind::Started));
  auto& core = run.core(started);
  ASSERT_TRUE(run.guard()->send(guard::Command::Release));
  ASSERT_NE(read_until_ready(run.stdout_fd()).find("CORVANE_READY"), std::string::npos);

  const auto pids = tree_pids(run.data_dir(), started.value);
  // Three processes: the core, its child and the orphaned grandchild.
  ASSERT_EQ(pids.size(), 3u);
  for (const pid_t pid : pids) EXPECT_TRUE(test::process_running(pid)) << pid;

  ASSERT_TRUE(run.guard()->send(guard::Command::Kill));
  EXPECT_EQ(run_task(run.io(), core.wait_exit(10s)), ExitWait::Exited);
  ASSERT_TRUE(core.exit_status().has_value());
  // Kill ends the core by SIGKILL, which describe_wait_status reports as "signal 9".
  EXPECT_EQ(describe_wait_status(*core.exit_status()), "signal 9");
  ASSERT_TRUE(run.guard()->send(guard::Command::Count));
  // After Kill the guard must report a count of zero tree members, and each recorded pid must be
  // gone.
  EXPECT_EQ(run_task(run.io(), core.read_count(10s)), std::optional<std::uint64_t>(0));
  for (const pid_t pid : pids) EXPECT_FALSE(test::process_running(pid)) << pid;
  EXPECT_TRUE(run.guard()->close_and_reap(10s));
}

TEST(ProcessGuard, ReportsTheCoreExitStatus) {
  GuardedStandin run(nlohmann::json{{"default", {{"exit_after_ms", 0}, {"exit_code", 7}}}});
  const auto started = run.first_report();
  ASSERT_EQ(started.kind, static_cast<std::uint32_t>(guard::ReportKind::Started));
  auto& core = run.core(started);
  // Unreaped until released: the identity stays readable.
  ASSERT_TRUE(run.guard()->send(guard::Command::Release));
  // With no time limit, the wait lasts until the core's exit is reported.
  EXPECT_EQ(run_task(run.io(), core.wait_exit(std::nullopt)), ExitWait::Exited);
  EXPECT_EQ(describe_wait_status(core.exit_status().value_or(-1)), "exit status 7");
}

TEST(ProcessGuard, ClosingTheControlPipeKillsTheTree) {
  GuardedStandin run(nlohmann::json{{"default", {{"spawn_tree", true}}}});
  const auto started = run.first_report();
  ASSERT_EQ(started.kind, static_cast<std::uint32_t>(guard::ReportKind::Started));
  ASSERT_TRUE(run.guard()->send(guard::Command::Release));
  ASSERT_NE(read_until_ready(run.stdout_fd()).find("CORVANE_READY"), std::string::npos);
  const auto pids = tree_pids(run.data_dir(), started.value);
  ASSERT_EQ(pids.size(), 3u);
  const pid_t guard_pid = run.guard()->pid();
  run.guard().reset();  // the host drops its handle, as when it dies
  // Dropping the only handle must make the guard kill the whole tree on its own.
  EXPECT_TRUE(test::wait_until_gone(pids));
  int status = 0;
  // The guard is a child of this process, so it is reaped here directly, and it must have exited
  // with status 0.
  EXPECT_EQ(::waitpid(guard_pid, &status, 0), guard_pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessGuard, FailuresBeforeTheCoreRuns) {
  test::TempDir dir;
  const auto not_executable = dir.path() / "plain-file";
  // The file is created without an execute bit, so exec fails with EACCES rather than ENOENT.
  std::ofstream(not_executable) << "#!/bin/sh\n";
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::optional<std::filesystem::path> working_directory;
    guard::ChildStep step;
    int error;
  };
  const std::vector<Case> cases = {
      {"missing program", dir.path() / "missing", std::nullopt, guard::ChildStep::Exec, ENOENT},
      {"not executable", not_executable, std::nullopt, guard::ChildStep::Exec, EACCES},
      {"missing working directory", test::standin_program(), dir.path() / "gone", guard::ChildStep::WorkingDirectory,
       ENOENT},
  };
  for (const auto& c : cases) {
    GuardedStandin run(nlohmann::json::object(), test::guard_program(), c.program, c.working_directory);
    const auto report = run.first_report();
    // In an ExecFailed report, extra holds the ChildStep that failed and value holds its errno.
    EXPECT_EQ(report.kind, static_cast<std::uint32_t>(guard::ReportKind::ExecFailed)) << c.name;
    EXPECT_EQ(report.extra, static_cast<std::uint64_t>(c.step)) << c.name;
    EXPECT_EQ(report.value, c.error) << c.name;
    EXPECT_TRUE(run.guard()->close_and_reap(10s)) << c.name;
  }
}

TEST(ProcessGuard, AMissingGuardCannotStart) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd read_end(ends[0]);
  const UniqueFd write_end(ends[1]);
  const GuardStart start{"/nonexistent/corvane-core-guard", test::standin_program(), "/", {}, {}};
  // The same write end serves as both stdout and stderr, since no child is expected to write to
  // it.
  const auto started = ProcessGuard::start(start, write_end.get(), write_end.get());
  ASSERT_FALSE(started.has_value());
  // Failure to start the guard itself comes back as the strerror text, not as a report.
  EXPECT_EQ(started.error(), std::strerror(ENOENT));
}

TEST(ProcessGuard, TestBuildWhoseTreeNeverEmpties) {
  GuardedStandin run(nlohmann::json::object(), test::never_empty_guard_program());
  const auto started = run.first_report();
  ASSERT_EQ(started.kind, static_cast<std::uint32_t>(guard::ReportKind::Started));
  auto& core = run.core(started);
  ASSERT_TRUE(run.guard()->send(guard::Command::Kill));
  EXPECT_EQ(run_task(run.io(), core.wait_exit(10s)), ExitWait::Exited);
  ASSERT_TRUE(run.guard()->send(guard::Command::Count));
  // With this guard build the count stays at 1 after Kill, even though the core itself has exited.
  EXPECT_EQ(run_task(run.io(), core.read_count(10s)), std::optional<std::uint64_t>(1));
}

}  // namespace
}  // namespace corvane::core
