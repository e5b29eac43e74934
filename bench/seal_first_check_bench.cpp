// The first seal check in a process against the later ones, on a copy of the
// built runtime: the first pays for whatever the check allocates and touches
// afresh, so it should cost about what the others do. Each round runs in a
// child process of its own, so every round has a first check. Prints the
// medians and their ratio, in wall and CPU time, with the minor page faults
// each check took (a first check touches pages the later ones find mapped) and
// the load beside it.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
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

struct Check {
  double seconds = 0;
  double cpu_seconds = 0;
  long faults = 0;
};

struct Round {
  Check first;
  Check later;  // the medians of the checks after the first
};

double cpu_now() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long faults_now() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

Check check(const std::filesystem::path& runtime, const std::string& digest) {
  const long faults = faults_now();
  const double cpu = cpu_now();
  const auto start = std::chrono::steady_clock::now();
  const auto result = corvane::core::verify_sealed_runtime_with_digest(runtime, "bench", digest);
  Check measured;
  measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.cpu_seconds = cpu_now() - cpu;
  measured.faults = faults_now() - faults;
  if (!result) {
    std::fprintf(stderr, "verification failed: %s\n", result.error().message.c_str());
    std::_Exit(1);
  }
  return measured;
}

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double load_now() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

// A fresh process: its first check, then the later ones.
Round round_in_child(const std::filesystem::path& runtime, const std::string& digest) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    Round round;
    round.first = check(runtime, digest);
    std::vector<double> seconds, cpu;
    std::vector<long> faults;
    for (int i = 0; i < kLaterChecks; ++i) {
      const auto later = check(runtime, digest);
      seconds.push_back(later.seconds);
      cpu.push_back(later.cpu_seconds);
      faults.push_back(later.faults);
    }
    round.later = Check{median(seconds), median(cpu), median(faults)};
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

}  // namespace

int main() {
  corvane::test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  corvane::test::copy_built_runtime(runtime);
  const auto digest = corvane::test::sha256_file_hex(runtime / "runtime-seal.json");
  std::vector<double> first_wall, later_wall, first_cpu, later_cpu;
  std::vector<long> first_faults, later_faults;
  const double load_before = load_now();
  for (int i = 0; i < kRounds; ++i) {
    const auto round = round_in_child(runtime, digest);
    first_wall.push_back(round.first.seconds);
    later_wall.push_back(round.later.seconds);
    first_cpu.push_back(round.first.cpu_seconds);
    later_cpu.push_back(round.later.cpu_seconds);
    first_faults.push_back(round.first.faults);
    later_faults.push_back(round.later.faults);
  }
  const double first = median(first_wall);
  const double later = median(later_wall);
  std::printf("seal check of the built runtime (median of %d processes; load %.1f, then %.1f)\n", kRounds, load_before,
              load_now());
  std::printf("                        wall (us)    CPU (us)   minor faults\n");
  std::printf("  first check in a process %10.1f  %10.1f   %6ld\n", first * 1e6, median(first_cpu) * 1e6,
              median(first_faults));
  std::printf("  later checks             %10.1f  %10.1f   %6ld\n", later * 1e6, median(later_cpu) * 1e6,
              median(later_faults));
  std::printf("  first / later: wall %.2f, CPU %.2f   (goal: <= 1.1)\n", first / later,
              median(first_cpu) / median(later_cpu));
  return 0;
}
