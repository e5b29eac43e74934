// The all-Zerodha cleanup over 200 pending-revocation records against the
// brokers' stand-in (no added delay), next to the same work done by hand: 200
// sequential DELETEs with `curl -K` (one connection each) and 200 libsecret
// deletions of the same items. It decides how many records fit in the
// cleanup's 60-second revocation window. Run it inside a private keyring:
//   bench/run-keyring-bench.sh broker_cleanup_bench [--smoke]
// The two run in rounds, alternating which goes first; it prints each round's
// times and ratio with the load beside it, and the median ratio. With
// CORVANE_BENCH_SMOKE=1 it uses 5 records and one round (a build check, not a
// measurement).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
using Clock = std::chrono::steady_clock;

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

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Where a cleanup's time went: the time up to each step it reports, summed over
// the steps of one name ("revoked 1", "revoked 2", ... count as "revoked").
using Breakdown = std::vector<std::pair<std::string, double>>;

void add_step(Breakdown& breakdown, std::string_view point, double seconds) {
  const std::string name(point.substr(0, point.find(' ')));
  const auto found = std::find_if(breakdown.begin(), breakdown.end(), [&](const auto& step) { return step.first == name; });
  if (found == breakdown.end()) {
    breakdown.emplace_back(name, seconds);
  } else {
    found->second += seconds;
  }
}

// One cleanup over freshly seeded records: its time, or a negative value on failure.
double cleanup_once(const AppHandle& app, const std::filesystem::path& data, Breakdown& breakdown) {
  seed_records();
  breakdown.clear();
  auto last = std::make_shared<Clock::time_point>();
  brokers::BrokerCleanupSettings settings;
  settings.observe = [&breakdown, last](std::string_view point) {
    const auto now = Clock::now();
    add_step(breakdown, point, std::chrono::duration<double>(now - *last).count());
    *last = now;
  };
  settings.kite = brokers::KiteApi{stub().base(test::BrokerRole::KiteApi), std::chrono::seconds(15)};
  settings.data_directory = data;
  const auto start = Clock::now();
  *last = start;
  const auto outcome = block_on(app->runtime(), brokers::run_broker_cleanup(app, std::move(settings)));
  const double took = seconds_since(start);
  if (!outcome) {
    std::cerr << "cleanup failed: " << outcome.error() << "\n";
    return -1;
  }
  return took;
}

// The same revocations and deletions without the cleanup around them; `revoking`
// gets the time of the revocations alone.
double reference_once(const std::filesystem::path& scratch, double& revoking) {
  const auto records = seed_records();
  const auto config = scratch / "curl.cfg";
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
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::cerr << "curl failed\n";
    return -1;
  }
  revoking = seconds_since(start);
  for (const auto& [name, token] : records) {
    if (!platform::keyring_clear(attributes_of(name))) {
      std::cerr << "deletion failed\n";
      return -1;
    }
  }
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double load_now() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

}  // namespace

int main() {
  auto app = std::make_shared<App>(std::make_shared<HeadlessShell>(), std::make_shared<AsyncRuntime>(2, 4));
  auth::register_account_state(app->state());
  core::register_core_state(app->state());
  test::TempDir data;
  test::TempDir scratch;
  const int rounds = smoke() ? 1 : 7;
  std::vector<double> ours, reference, ratios;
  Breakdown breakdown;
  double revoking = 0;
  std::printf("broker cleanup of %d pending-revocation records against curl + libsecret\n", record_count());
  for (int round = 0; round < rounds; ++round) {
    double a = 0;
    double b = 0;
    if (round % 2 == 0) {
      a = cleanup_once(app, data.path(), breakdown);
      b = reference_once(scratch.path(), revoking);
    } else {
      b = reference_once(scratch.path(), revoking);
      a = cleanup_once(app, data.path(), breakdown);
    }
    if (a < 0 || b < 0) {
      app->runtime().stop_and_join();
      return 1;
    }
    ours.push_back(a);
    reference.push_back(b);
    ratios.push_back(a / b);
    std::printf("  round %d: cleanup %8.1f ms   reference %8.1f ms   ratio %.2f   (load %.1f)\n", round + 1, a * 1e3,
                b * 1e3, a / b, load_now());
    std::fflush(stdout);
  }
  app->runtime().stop_and_join();
  std::printf("the last cleanup, by the step each part of its time ended in:\n");
  for (const auto& [step, seconds] : breakdown) std::printf("  %-20s %8.1f ms\n", step.c_str(), seconds * 1e3);
  std::printf("the last reference: curl %.1f ms, libsecret deletions %.1f ms\n", revoking * 1e3,
              (reference.back() - revoking) * 1e3);
  std::printf("medians: cleanup %.1f ms, reference %.1f ms\n", median(ours) * 1e3, median(reference) * 1e3);
  std::printf("ratio (cleanup/reference, median of paired rounds; goal <= 1.3): %.2f\n", median(ratios));
  return 0;
}
