// The first seal check in a process against the later ones, on a copy of the
// built runtime: the first pays for whatever the check allocates and touches
// afresh, so it should cost about what the others do. Each round runs in a
// child process of its own, so every round has a first check. Prints the
// medians and their ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/runtime_trust.hpp"
#include "support/sealed_runtime.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kRounds = 21;
constexpr int kLaterChecks = 9;

struct Round {
  double first = 0;
  double later = 0;  // the median of the checks after the first
};

double check_seconds(const std::filesystem::path& runtime, const std::string& digest) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = corvane::core::verify_sealed_runtime_with_digest(runtime, "bench", digest);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!result) {
    std::fprintf(stderr, "verification failed: %s\n", result.error().message.c_str());
    std::_Exit(1);
  }
  return seconds;
}

// A fresh process: its first check, then the later ones.
Round round_in_child(const std::filesystem::path& runtime, const std::string& digest) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    Round round;
    round.first = check_seconds(runtime, digest);
    std::vector<double> later;
    for (int i = 0; i < kLaterChecks; ++i) later.push_back(check_seconds(runtime, digest));
    std::sort(later.begin(), later.end());
    round.later = later[later.size() / 2];
    [[maybe_unused]] auto written = ::write(pipe_fds[1], &round, sizeof round);
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  Round round;
  const auto got = ::read(pipe_fds[0], &round, sizeof round);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != sizeof round || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return round;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  corvane::test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  corvane::test::copy_built_runtime(runtime);
  const auto digest = corvane::test::sha256_file_hex(runtime / "runtime-seal.json");
  std::vector<double> firsts, laters;
  for (int i = 0; i < kRounds; ++i) {
    const auto round = round_in_child(runtime, digest);
    firsts.push_back(round.first);
    laters.push_back(round.later);
  }
  const double first = median(firsts);
  const double later = median(laters);
  std::printf("seal check of the built runtime (median of %d processes)\n", kRounds);
  std::printf("  first check in a process   %10.1f us\n", first * 1e6);
  std::printf("  later checks                %10.1f us\n", later * 1e6);
  std::printf("  first / later               %10.2f   (goal: about 1)\n", first / later);
  return 0;
}
