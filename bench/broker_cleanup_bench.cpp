// The all-Zerodha cleanup over 200 pending-revocation records against the
// brokers' stand-in (no added delay), next to the same work done by hand: 200
// sequential DELETEs with `curl -K` (one connection each) and 200 libsecret
// deletions of the same items. It decides how many records fit in the
// cleanup's 60-second revocation window. Run it inside a private keyring:
//   bench/run-keyring-bench.sh broker_cleanup_bench [--smoke] [benchmark flags]
// It prints both times and the ratio. CORVANE_BENCH_SMOKE=1 uses 5 records
// and one iteration (a build check, not a measurement).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "auth/account_state.hpp"
#include "broker_stub.hpp"
#include "brokers/broker_cleanup.hpp"
#include "brokers/broker_records.hpp"
#include "core/core_state.hpp"
#include "platform/secret_service.hpp"
#include "support/headless_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace corvane;

constexpr const char* kBrokerService = "Corvane Broker Connections";

bool smoke() { return std::getenv("CORVANE_BENCH_SMOKE") != nullptr; }
int record_count() { return smoke() ? 5 : 200; }

test::BrokerStub& stub() {
  static test::BrokerStub instance;
  static const bool registered = [] {
    instance.register_app({"zerodha", "K", "S", "AB1234", ""});
    return true;
  }();
  (void)registered;
  return instance;
}

platform::CredentialAttributes attributes_of(const std::string& name) {
  return {name + "." + kBrokerService, kBrokerService, name};
}

// Live sessions at the stand-in, each kept in a pending-revocation record.
std::map<std::string, std::string> seed_records() {
  std::map<std::string, std::string> records;  // name -> token
  for (int i = 0; i < record_count(); ++i) {
    const auto token = stub().issue_token("zerodha", "K");
    const auto name = brokers::pending_revocation_name("K", token);
    const nlohmann::json record = {{"broker_id", "zerodha"},
                                   {"cleanup_only", true},
                                   {"credentials", {{"access_token", token}, {"api_key", "K"}}}};
    if (!platform::keyring_store(attributes_of(name), record.dump())) {
      std::cerr << "seeding failed\n";
      std::exit(1);
    }
    records[name] = token;
  }
  return records;
}

void BM_Cleanup(benchmark::State& state) {
  auto app = std::make_shared<App>(std::make_shared<HeadlessShell>(), std::make_shared<AsyncRuntime>(2, 4));
  auth::register_account_state(app->state());
  core::register_core_state(app->state());
  test::TempDir data;
  for (auto _ : state) {
    state.PauseTiming();
    seed_records();
    brokers::BrokerCleanupSettings settings;
    settings.kite = brokers::KiteApi{stub().base(test::BrokerRole::KiteApi), std::chrono::seconds(15)};
    settings.data_directory = data.path();
    state.ResumeTiming();
    const auto outcome = block_on(app->runtime(), brokers::run_broker_cleanup(app, std::move(settings)));
    if (!outcome) {
      state.SkipWithError(outcome.error().c_str());
      break;
    }
  }
  app->runtime().stop_and_join();
}

// The same revocations and deletions without the cleanup around them.
void BM_Reference(benchmark::State& state) {
  test::TempDir scratch;
  const auto config = scratch.path() / "curl.cfg";
  for (auto _ : state) {
    state.PauseTiming();
    const auto records = seed_records();
    {
      std::ofstream out(config);
      bool first = true;
      for (const auto& [name, token] : records) {
        if (!first) out << "next\n";
        first = false;
        out << "url = \"" << stub().base(test::BrokerRole::KiteApi) << "/session/token?api_key=K&access_token=" << token
            << "\"\nrequest = \"DELETE\"\nheader = \"X-Kite-Version: 3\"\nheader = \"Authorization: token K:" << token
            << "\"\nheader = \"Connection: close\"\nsilent\noutput = \"/dev/null\"\n";
      }
    }
    const std::string command = "curl -K '" + config.string() + "'";
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    for (const auto& [name, token] : records) {
      if (!platform::keyring_clear(attributes_of(name))) {
        state.SkipWithError("deletion failed");
        break;
      }
    }
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // With repetitions the median counts; without, the one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ratio(const std::string& ours, const std::string& reference) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(reference);
    if (a == times_.end() || b == times_.end() || b->second <= 0) return 0;
    return a->second / b->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto* bench : {benchmark::RegisterBenchmark("cleanup_pending_records", BM_Cleanup),
                      benchmark::RegisterBenchmark("curl_and_libsecret", BM_Reference)}) {
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
    if (smoke()) {
      bench->Iterations(1);
    } else {
      bench->Iterations(3)->Repetitions(5);
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "ratio (cleanup/reference, medians): " << reporter.ratio("cleanup_pending_records", "curl_and_libsecret")
            << "\n";
  benchmark::Shutdown();
  return 0;
}
