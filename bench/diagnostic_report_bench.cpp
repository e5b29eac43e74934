// The diagnostic report's build against its two references: the line redactor
// plus the key-word pass alone over the same 512,000 bytes of core log, and a
// plain read of that file. Needs a keyring (bench/run-keyring-bench.sh runs it in a
// private one). Built twice over: without a core, and with the stand-in core
// answering "state.get" and "providers.capability".
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/paths.hpp"
#include "core/core_state.hpp"
#include "diag/diagnostic_log.hpp"
#include "diag/redact.hpp"
#include "diagnostics/core_log_tail.hpp"
#include "diagnostics/report_builder.hpp"
#include "secrets/vault.hpp"
#include "shell_logic/setup.hpp"
#include "support/headless_shell.hpp"
#include "support/standin_core.hpp"

namespace {

using namespace corvane;

// Lines like the research core's own log: time stamps, tickers, URLs, hex
// tokens, e-mail addresses, key=value pairs.
std::string realistic_log(std::size_t size) {
  static constexpr std::string_view kLines[] = {
      "2025-12-13 14:05:09,120 INFO corvane.research dossier INFY stage 3 ready in 1.25s\n",
      "2025-12-13 14:05:09,388 WARNING corvane.http GET https://api.example.com/v1/quotes?symbol=TCS returned 429\n",
      "2025-12-13 14:05:10,002 DEBUG corvane.tools running tool search_news with 3 args\n",
      "2025-12-13 14:05:10,517 INFO corvane.vault loaded key 4f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a for NIFTY\n",
      "2025-12-13 14:05:11,730 ERROR corvane.auth refresh failed for someone@example.co.in retry=3 backoff_s=2.5\n",
      "2025-12-13 14:05:12,044 INFO corvane.market HDFCBANK 1642.35 +0.8% RELIANCE 2890.10 -0.2% mode=research\n",
  };
  std::string text;
  text.reserve(size + 256);
  // Appends whole lines until the text reaches at least `size` bytes, which usually overshoots
  // mid-line; the resize to `size - 1` plus the final newline then makes the result exactly `size`
  // bytes and ending on a line break (600,000 for the log file, 32,768 for the stderr tail).
  // `size` must be at least 1.
  for (std::size_t i = 0; text.size() < size; ++i) text.append(kLines[i % std::size(kLines)]);
  text.resize(size - 1);
  text += '\n';
  return text;
}

// One app, data directory and log file shared by every benchmark below, built once on first use.
struct ReportBench {
  ReportBench() {
    // A failed setup throws out of the constructor, so the first benchmark to call bench() fails.
    auto ready = setup_app(app);
    if (!ready) throw std::runtime_error(ready.error());
    std::filesystem::create_directories(data_dir() / "logs");
    log_path = data_dir() / "logs" / "corvane.log";
    // The file the two reference benchmarks read through `log_path`.
    std::ofstream(log_path, std::ios::binary) << realistic_log(600000);
    // The diagnostic log holds 500 lines before any timing begins.
    for (int i = 0; i < 500; ++i) diag::append_diagnostic_line("ui", "nav.chat", "");
    // Four vault entries for the report and BM_KeyPresence to find. Results are ignored, so a
    // store that fails does not stop setup.
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY", "k1"},
                                     {"voice/VOICE_GEMINI_API_KEY", "k2"},
                                     {"llm-provider/_index", "openai,anthropic"},
                                     {"llm-provider/openai", "k3"}}) {
      (void)secrets::vault_set(key, value);
    }
    // The status is changed only inside `with`, which hands the callback the record to edit in
    // place.
    core::core_state(app).core->status.with([](core::CoreStatus& s) noexcept {
      s.stderr_tail = realistic_log(32768);
    });
  }
  // The instance is a function-local static, so the runtime is stopped at program exit.
  ~ReportBench() { app->runtime().stop_and_join(); }

  void build(benchmark::State& state) {
    // Each iteration blocks this thread until the report is built on the runtime's threads.
    for (auto _ : state) {
      auto preview = block_on(app->runtime(), diagnostics::build_diagnostic_report(app));
      benchmark::DoNotOptimize(preview);
    }
  }

  // Declared before `app`, and members are initialized in declaration order, so `shell` exists
  // when `app` is built from it.
  std::shared_ptr<HeadlessShell> shell = std::make_shared<HeadlessShell>();
  AppHandle app = std::make_shared<App>(shell, std::make_shared<AsyncRuntime>(4, 8));
  std::filesystem::path log_path;
};

// Built on the first call. Every benchmark after that reuses the same instance.
ReportBench& bench() {
  static ReportBench instance;
  return instance;
}

void BM_ReportWithoutCore(benchmark::State& state) { bench().build(state); }

void BM_ReportWithStandinCore(benchmark::State& state) {
  test::StandinCore standin;
  auto& record = *core::core_state(bench().app).core;
  record.current_connection.with([&](std::optional<core::CoreConnection>& c) noexcept { c = standin.connection(); });
  record.status.with([](core::CoreStatus& s) noexcept { s.state = "ready"; });
  bench().build(state);
  record.current_connection.with([](std::optional<core::CoreConnection>& c) noexcept { c.reset(); });
  record.status.with([](core::CoreStatus& s) noexcept { s.state = "stopped"; });
}

// The reference: the core log's redaction alone (line redactor and key-word pass).
void BM_CoreLogRedactionOnly(benchmark::State& state) {
  const auto path = bench().log_path;
  // The home path given here matches the one written into nothing else; it is only the redactor's
  // argument.
  for (auto _ : state) benchmark::DoNotOptimize(diagnostics::read_core_log_tail(path, "/home/bench"));
}

void BM_CoreLogPlainRead(benchmark::State& state) {
  const auto path = bench().log_path;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_KeyPresence(benchmark::State& state) {
  // Called for its side effect alone: the constructor fills the vault that key_presence_summary
  // reads.
  bench();
  for (auto _ : state) benchmark::DoNotOptimize(diagnostics::key_presence_summary());
}

// Real time, because the report is built on the runtime's threads and the calling thread's CPU
// time would miss that work.
BENCHMARK(BM_ReportWithoutCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportWithStandinCore)->Unit(benchmark::kMillisecond)->UseRealTime();
// CPU time is enough here, since the work runs on the calling thread.
BENCHMARK(BM_CoreLogRedactionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreLogPlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPresence)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
