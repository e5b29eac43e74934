// Cost of the two redactors per byte, on ordinary log text and on inputs built to
// defeat a naive scan; the same input at 64 KB and 1 MB must cost the same per byte.
// Also the cost of one diagnostic line (redaction, time stamp, ring, file append).
// It first prints, for each input, the per-byte cost of 1 MB over that of 64 KB
// (goal: 1), from runs of the two sizes taken in turn and timed in the thread's CPU
// time, so that the load of a shared machine weighs on both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "diag/diagnostic_log.hpp"
#include "diag/redact.hpp"

namespace {

constexpr std::size_t k64K = 64 * 1024;
constexpr std::size_t k1M = 1024 * 1024;

std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text.append(unit);
  text.resize(size);
  return text;
}

// Lines like the research core's own log: levels, loggers, URLs, addresses, keys,
// paths under the home directory, upper-case words and some non-ASCII text.
std::string mixed_log(std::size_t size) {
  static constexpr std::string_view kLines[] = {
      "2024-05-01 10:00:01 INFO corvane.core started worker pid=4242 in /home/bench/.local/share/Corvane\n",
      "2024-05-01 10:00:02 WARNING corvane.http GET https://api.example.com/v1/quotes?symbol=INFY returned 429\n",
      "2024-05-01 10:00:03 ERROR corvane.auth token refresh failed for user.name+tag@example.co.in (EPIPE)\n",
      "2024-05-01 10:00:04 DEBUG corvane.tools running tool search_news with 3 args\n",
      "2024-05-01 10:00:05 INFO corvane.vault loaded key sk-live-4f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c for NIFTY BANKNIFTY\n",
      "2024-05-01 10:00:06 INFO corvane.research dossier \u00E9tude r\u00E9sum\u00E9 \u0928\u093F\u092B\u094D\u091F\u0940 ready in 1.25s\n",
      "Traceback (most recent call last): File \"/home/bench/app/core.py\", line 42, in run ValueError: AT&T\n",
  };
  std::string text;
  text.reserve(size + 256);
  for (std::size_t i = 0; text.size() < size; ++i) text.append(kLines[i % std::size(kLines)]);
  text.resize(size);
  return text;
}

std::string hex_without_boundary(std::size_t size) { return "_" + repeat_to("0123456789abcdef", size - 1); }
std::string dashed_letters(std::size_t size) { return repeat_to("a-", size); }
std::string dashed_pairs(std::size_t size) { return repeat_to("a1-", size); }
std::string upper_case_run(std::size_t size) { return repeat_to("ABCDEFGHIJKLMNOPQRSTUVWXYZ", size); }

template <class Redactor>
void run(benchmark::State& state, const std::string& input, Redactor redactor) {
  for (auto _ : state) benchmark::DoNotOptimize(redactor(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

const auto kHome = std::optional<std::string_view>("/home/bench");

auto log_redactor = [](const std::string& text) { return corvane::diag::redact_log_text(text, kHome); };
auto word_redactor = [](const std::string& text) { return corvane::diag::redact_secret_tokens(text, kHome); };
auto plain_copy = [](const std::string& text) { return std::string(text); };

#define REDACT_BENCH(name, make_input)                                                           \
  void BM_LogText_##name(benchmark::State& state) {                                              \
    run(state, make_input(static_cast<std::size_t>(state.range(0))), log_redactor);              \
  }                                                                                              \
  void BM_SecretTokens_##name(benchmark::State& state) {                                         \
    run(state, make_input(static_cast<std::size_t>(state.range(0))), word_redactor);             \
  }                                                                                              \
  BENCHMARK(BM_LogText_##name)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMicrosecond);              \
  BENCHMARK(BM_SecretTokens_##name)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMicrosecond);

REDACT_BENCH(Mixed, mixed_log)
REDACT_BENCH(HexWithoutBoundary, hex_without_boundary)
REDACT_BENCH(DashedLetters, dashed_letters)
REDACT_BENCH(DashedLetterDigitPairs, dashed_pairs)
REDACT_BENCH(UpperCaseRun, upper_case_run)

void BM_PlainCopy_Mixed(benchmark::State& state) {
  run(state, mixed_log(static_cast<std::size_t>(state.range(0))), plain_copy);
}
BENCHMARK(BM_PlainCopy_Mixed)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMicrosecond);

// One diagnostic line with a typical detail, written to a real file (rotation included
// as it comes, every few thousand lines).
void BM_AppendDiagnosticLine(benchmark::State& state) {
  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::filesystem::path dir = pattern;
  {
    corvane::diag::DiagnosticLog log;
    log.set_path(dir / "logs" / "app-events.log");
    for (auto _ : state) {
      log.append("core", "state",
                 "launch failed: GET https://127.0.0.1:5310/ready ERROR ENOENT in /home/bench/runtime (attempt 2)");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_AppendDiagnosticLine)->Unit(benchmark::kMicrosecond);

double thread_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Redactor>
double seconds_per_byte(const std::string& input, Redactor redactor, int repeats) {
  const double start = thread_seconds();
  for (int i = 0; i < repeats; ++i) benchmark::DoNotOptimize(redactor(input));
  return (thread_seconds() - start) / repeats / static_cast<double>(input.size());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// 1 MB against 64 KB of the same input, 64 KB sixteen times per round so both
// sides cover the same bytes; the median of the rounds' ratios.
template <class Redactor>
void print_per_byte_ratio(const char* redactor_name, const char* input_name, std::string (*make_input)(std::size_t),
                          Redactor redactor) {
  constexpr int kRounds = 9;
  const std::string small = make_input(k64K);
  const std::string large = make_input(k1M);
  seconds_per_byte(small, redactor, 4);  // warm-up
  seconds_per_byte(large, redactor, 1);
  std::vector<double> small_costs, large_costs, ratios;
  for (int round = 0; round < kRounds; ++round) {
    const double a = seconds_per_byte(small, redactor, 16);
    const double b = seconds_per_byte(large, redactor, 1);
    small_costs.push_back(a);
    large_costs.push_back(b);
    ratios.push_back(b / a);
  }
  std::printf("  %-14s %-24s %8.2f %8.2f %8.2f\n", redactor_name, input_name, median(small_costs) * 1e9,
              median(large_costs) * 1e9, median(ratios));
}

void print_per_byte_ratios() {
  std::printf("per-byte cost, 1 MB against 64 KB (ns per byte, thread CPU time; goal: ratio 1)\n");
  std::printf("  %-14s %-24s %8s %8s %8s\n", "redactor", "input", "64 KB", "1 MB", "ratio");
  const struct {
    const char* name;
    std::string (*make)(std::size_t);
  } inputs[] = {{"mixed log", mixed_log},
                {"hex without boundary", hex_without_boundary},
                {"dashed letters", dashed_letters},
                {"dashed letter-digit", dashed_pairs},
                {"upper-case run", upper_case_run}};
  for (const auto& input : inputs) print_per_byte_ratio("redact_log_text", input.name, input.make, log_redactor);
  for (const auto& input : inputs) print_per_byte_ratio("secret_tokens", input.name, input.make, word_redactor);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  print_per_byte_ratios();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
