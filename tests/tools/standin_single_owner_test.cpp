// The stand-in core owns its data directory: a second one on the same directory
// refuses before any handshake line, and the lock dies with its owner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "support/program_run.hpp"
#include "support/child_process.hpp"
#include "support/standin_core.hpp"

namespace corvane::test {
namespace {

bool lock_is_held(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

ProgramOptions on_data_dir(const std::filesystem::path& dir) {
  ProgramOptions options;
  options.env["CORVANE_DATA_DIR"] = dir.string();
  return options;
}

TEST(StandinSingleOwner, ASecondCoreRefusesAndAThirdTakesTheLockOnceTheFirstIsGone) {
  auto first = std::make_unique<StandinCore>();
  const auto dir = first->data_dir();

  const auto started = std::chrono::steady_clock::now();
  const auto second = run_program({STANDIN_CORE_PROGRAM, "--launch-id", "intruder"}, on_data_dir(dir));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(second.exit_code, 3);
  EXPECT_EQ(second.out, "") << "no handshake line";
  EXPECT_EQ(second.err, "corvaned: already running for this data directory\n");

  first->kill_and_leave_zombie();
  first->wait_for_exit();
  auto third = start_program({STANDIN_CORE_PROGRAM, "--launch-id", "third"}, on_data_dir(dir));
  EXPECT_TRUE(eventually([&] { return lock_is_held(dir / ".corvaned.lock"); })) << "the third core took the lock";
  EXPECT_TRUE(third.running());
}  // the third is killed and collected here

}  // namespace
}  // namespace corvane::test
