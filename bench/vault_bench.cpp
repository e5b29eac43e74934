// The vault's cost over the raw libsecret calls it makes: a 20-key
// transactional save (43 store calls) and a full inventory listing. Run it
// inside a private keyring with bench/run-keyring-bench.sh; it prints each time
// and the two ratios. CORVANE_BENCH_SMOKE=1 seeds a few items and runs each
// benchmark once (a build check, not a measurement).
#include <benchmark/benchmark.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/credential_schema.hpp"
#include "platform/secret_service.hpp"
#include "secrets/inventory.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"

namespace {

using namespace corvane;

// A schema other than platform::credential_schema, with one string attribute and a null entry
// closing the list. Seeding items under it puts entries in the keyring that do not use the vault's
// schema.
const SecretSchema kForeignSchema = {"org.example.Foreign",
                                     SECRET_SCHEMA_NONE,
                                     {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Only the variable's presence is checked, so any value, even an empty one, turns on smoke mode.
bool smoke() { return std::getenv("CORVANE_BENCH_SMOKE") != nullptr; }

std::vector<std::string> save_keys() {
  std::vector<std::string> keys;
  for (const auto& row : secrets::catalogue_rows(secrets::SecretScope::Gateway)) {
    // Takes the first 20 Gateway catalogue rows, or fewer if the catalogue is shorter. The 43-call
    // count assumes exactly 20.
    if (keys.size() == 20) break;
    keys.push_back(secrets::secret_key(secrets::SecretScope::Gateway, row.name));
  }
  return keys;
}

// Two sets of 16-character values, so every save writes.
std::string value_for(std::size_t key_index, int round) {
  // Odd rounds use "beta-" and even rounds use "alfa-", so consecutive rounds always differ.
  // resize pads with 'x' to 16 characters, e.g. key 3 in round 1 becomes "beta-3" followed by ten
  // 'x'.
  std::string value = (round % 2 ? "beta-" : "alfa-") + std::to_string(key_index);
  value.resize(16, 'x');
  return value;
}

void store_raw(const std::string& service, const std::string& key, const std::string& value) {
  // The first field has the key.service form that attributes_for also uses for "target" in the raw
  // benchmarks.
  if (!platform::keyring_store({key + "." + service, service, key}, value)) {
    std::cerr << "seeding failed\n";
    std::exit(1);
  }
}

void seed() {
  // Smoke mode shrinks every group. Otherwise the groups add 1000, 200 and 100 items under three
  // services, plus 50 foreign items, on top of the 20 save keys.
  const bool small = smoke();
  const auto keys = save_keys();
  // Seeded with round 0, while the benchmarks start at round 1, so even the first timed save
  // changes every value.
  for (std::size_t i = 0; i < keys.size(); ++i) store_raw("Corvane", keys[i], value_for(i, 0));
  const struct {
    const char* service;
    int count;
  } groups[] = {{"Corvane", small ? 10 : 1000},
                {"Corvane Broker Connections", small ? 2 : 200},
                {"Corvane.acceptance.0123456789abcdef0123456789abcdef", small ? 1 : 100}};
  for (const auto& group : groups) {
    for (int i = 0; i < group.count; ++i) store_raw(group.service, "bench/ITEM_" + std::to_string(i), "value");
  }
  for (int i = 0, n = small ? 1 : 50; i < n; ++i) {
    const std::string name = "foreign-" + std::to_string(i);
    secret_password_store_sync(&kForeignSchema, SECRET_COLLECTION_DEFAULT, name.c_str(), "secret", nullptr, nullptr,
                               "name", name.c_str(), nullptr);
  }
}

void BM_VaultSave(benchmark::State& state) {
  const auto keys = save_keys();
  int round = 1;
  for (auto _ : state) {
    // The result of each set is discarded. Only the transaction's own failure stops the benchmark
    // through SkipWithError.
    auto saved = secrets::vault_transaction([&](secrets::SecretStore& staged) -> std::expected<void, std::string> {
      for (std::size_t i = 0; i < keys.size(); ++i) (void)staged.set(keys[i], value_for(i, round));
      return {};
    });
    if (!saved) state.SkipWithError(saved.error().c_str());
    ++round;
  }
}

// The same 43 operations straight on libsecret, with the same schema and attributes.
GHashTable* attributes_for(const std::string& key) {
  // The table frees only its values with g_free. The keys are string literals with no destroy
  // function, which is why const_cast is needed.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  g_hash_table_insert(table, const_cast<char*>("target"), g_strdup((key + ".Corvane").c_str()));
  g_hash_table_insert(table, const_cast<char*>("service"), g_strdup("Corvane"));
  g_hash_table_insert(table, const_cast<char*>("user"), g_strdup(key.c_str()));
  return table;
}

void raw_lookup(SecretService* service, const std::string& key) {
  GHashTable* attributes = attributes_for(key);
  // SECRET_SEARCH_ALL returns every match and LOAD_SECRETS fetches the secrets too, so each lookup
  // pays for the secret transfer. The list and its items are released right away.
  GList* items = secret_service_search_sync(
      service, &platform::credential_schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, nullptr);
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
}

void raw_store(SecretService* service, const std::string& key, const std::string& value) {
  GHashTable* attributes = attributes_for(key);
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  secret_service_store_sync(service, &platform::credential_schema(), attributes, SECRET_COLLECTION_DEFAULT, (key + ".Corvane").c_str(),
                            secret, nullptr, nullptr);
  secret_value_unref(secret);
  g_hash_table_unref(attributes);
}

void BM_RawSave(benchmark::State& state) {
  // The service connection and session are opened once, before the loop, so their setup is not
  // part of the timed rounds.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  const auto keys = save_keys();
  const std::string journal_key = "host/credential-transaction-v1";
  int round = 1;
  for (auto _ : state) {
    // One round is 21 lookups (the journal plus 20 keys), 21 stores and one clear: 43 calls.
    raw_lookup(service, journal_key);
    for (const auto& key : keys) raw_lookup(service, key);
    raw_store(service, journal_key, std::string(800, 'j'));
    for (std::size_t i = 0; i < keys.size(); ++i) raw_store(service, keys[i], value_for(i, round));
    GHashTable* attributes = attributes_for(journal_key);
    // Clearing the journal item at the end of each round means the next round's first lookup finds
    // no journal, as in the round before.
    secret_service_clear_sync(service, &platform::credential_schema(), attributes, nullptr, nullptr);
    g_hash_table_unref(attributes);
    ++round;
  }
  g_object_unref(service);
}

void BM_VaultInventory(benchmark::State& state) {
  for (auto _ : state) {
    auto listed = secrets::enumerate_vault_inventory("Corvane");
    if (!listed) state.SkipWithError(listed.error().c_str());
    benchmark::DoNotOptimize(listed);
  }
}

// The one search the inventory makes, reading each item's attributes and secret.
void BM_RawInventory(benchmark::State& state) {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  for (auto _ : state) {
    // An empty attribute table puts no attribute condition on the search, which therefore returns
    // items of the credential schema under any service.
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    GList* items = secret_service_search_sync(
        service, &platform::credential_schema(), none, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, nullptr);
    std::size_t bytes = 0;
    for (GList* l = items; l != nullptr; l = l->next) {
      GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(l->data));
      // The sum of the target and secret lengths is passed to DoNotOptimize, so the attribute and
      // secret reads cannot be dropped.
      bytes += std::string(static_cast<const char*>(g_hash_table_lookup(attributes, "target"))).size();
      g_hash_table_unref(attributes);
      if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data))) {
        gsize length = 0;
        secret_value_get(value, &length);
        bytes += length;
        secret_value_unref(value);
      }
    }
    benchmark::DoNotOptimize(bytes);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(none);
  }
  g_object_unref(service);
}

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // OO_Tabular prints user counters as table columns.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // With repetitions the mean counts; without, the one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Median, stddev and other aggregates are skipped. Entries are keyed by function name, so a
      // later kept run overwrites an earlier one for the same benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      // The real time per iteration, in the benchmark's unit, which main sets to milliseconds for
      // all four.
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ratio(const std::string& ours, const std::string& reference) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(reference);
    // Yields 0 when either benchmark did not run, for example after a filter, or when the
    // reference time is not positive. This avoids a division by zero.
    if (a == times_.end() || b == times_.end() || b->second <= 0) return 0;
    return a->second / b->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Seeding runs after Initialize has parsed the flags and before any benchmark, so its cost is
  // never timed.
  seed();
  // Zero leaves the iteration count to the library. Smoke mode pins it to one.
  const int iterations = smoke() ? 1 : 0;
  // Registration at runtime gives each benchmark the exact name that ratio looks up later.
  for (auto* bench : {benchmark::RegisterBenchmark("vault_save_20_keys", BM_VaultSave),
                      benchmark::RegisterBenchmark("raw_save_20_keys", BM_RawSave),
                      benchmark::RegisterBenchmark("vault_inventory", BM_VaultInventory),
                      benchmark::RegisterBenchmark("raw_inventory", BM_RawInventory)}) {
    bench->Unit(benchmark::kMillisecond);
    if (iterations > 0) bench->Iterations(iterations);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A printed 0 means one of the pair did not run.
  std::cout << "ratio save (vault/raw): " << reporter.ratio("vault_save_20_keys", "raw_save_20_keys") << "\n"
            << "ratio inventory (vault/raw): " << reporter.ratio("vault_inventory", "raw_inventory") << "\n";
  benchmark::Shutdown();
  return 0;
}
