/*
 * Runs the all-Zerodha cleanup as one pass of a Cleanup object that exists only for a single
 * run_broker_cleanup call. run gathers state in a fixed order: the core's connection map, every
 * record of the broker vault service, the legacy Kite token of the portfolio scope, and a snapshot
 * of the unconfirmed Kite sessions. inventory_broker_records turns these into the tokens to revoke
 * and the record names to delete. Revocations share one deadline and the core step has its own
 * timer. An unconfirmed session or a failed core step ends the run before anything is deleted;
 * otherwise records, vault keys and then the marker go, each stopping the run on failure.
 */
#include "brokers/broker_cleanup.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <set>

#include "app/paths.hpp"
#include "auth/account_state.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/cleanup_inventory.hpp"
#include "brokers/core_broker_connections.hpp"
#include "brokers/held_kite_token.hpp"
#include "core/api/core_ops.hpp"
#include "core/api/runtime_config_post.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "secrets/audit.hpp"
#include "secrets/inventory.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "secrets/zerodha_cleanup_check.hpp"

namespace corvane::brokers {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = std::expected<void, std::string>;

// The bare names removed by remove_kite_vault_keys, which prefixes each with "portfolio/" and also
// removes its ".disabled" twin.
constexpr std::array<std::string_view, 5> kKiteVaultNames = {
    "PORTFOLIO_KITE_ACCESS_TOKEN", "PORTFOLIO_KITE_API_KEY", "ZERODHA_KITE_API_SECRET", "ZERODHA_KITE_ISSUED_AT",
    "ZERODHA_KITE_PINNED_USER_ID"};

// Wraps a fixed text as the failure of an Outcome.
Outcome failed(std::string_view text) { return std::unexpected(std::string(text)); }

class Cleanup {
 public:
  Cleanup(AppHandle app, BrokerCleanupSettings settings) : app_(std::move(app)), settings_(std::move(settings)) {}

  boost::asio::awaitable<Outcome> run();

 private:
  // Reports a step to the optional observer; the indexed form sends the point and a one-based
  // count, for example "revoked 2" for the second token.
  void observe(std::string_view point) const {
    if (settings_.observe) settings_.observe(point);
  }
  void observe(std::string_view point, std::size_t index) const {
    if (settings_.observe) settings_.observe(std::string(point) + " " + std::to_string(index));
  }
  // The injected clock, when one is set, replaces the steady clock only for the revocation
  // deadline; core_step uses a real timer.
  Clock::time_point now() const { return settings_.clock ? settings_.clock() : Clock::now(); }
  AsyncRuntime& runtime() const { return app_->runtime(); }

  Outcome record_intent();
  boost::asio::awaitable<Outcome> learn_core_connections();
  boost::asio::awaitable<Outcome> read_broker_records();
  boost::asio::awaitable<Outcome> read_legacy_token();
  boost::asio::awaitable<std::size_t> revoke_all();
  boost::asio::awaitable<void> drop_confirmed_pending_records(const HeldKiteToken& token);
  boost::asio::awaitable<bool> core_step();
  boost::asio::awaitable<bool> core_step_body();
  boost::asio::awaitable<Outcome> remove_records();

  AppHandle app_;
  BrokerCleanupSettings settings_;
  // Path of the intent marker file, set at the start of run before record_intent reads it.
  std::filesystem::path marker_;
  // Empty when the core is stopped, which also makes run skip the core step.
  std::optional<core::CoreConnection> connection_;
  // Filled only when the core is running; otherwise it stays empty for the inventory.
  CoreConnectionMap core_connections_;
  std::vector<BrokerRecordEntry> records_;
  std::optional<HeldKiteToken> legacy_;
  std::vector<HeldKiteToken> unconfirmed_;
  CleanupInventory inventory_;
  std::set<std::string> dropped_;  // pending records already deleted once their session was confirmed
};

// Runs on the blocking pool. The marker and the flag are each written even if the other fails, and
// a marker error is reported before a flag error.
Outcome Cleanup::record_intent() {
  // Both are attempted: either one alone keeps the intent.
  const auto marker = auth::write_account_cleanup_marker(marker_);
  if (marker) observe("intent-marker");
  const auto flag = auth::set_app_secret(secrets::kZerodhaRetireName, "1");
  if (flag) observe("intent-flag");
  if (!marker) return std::unexpected(marker.error());
  if (!flag) return std::unexpected(flag.error());
  return {};
}

// A running core must answer "brokers.connections". A core with no connection is accepted only
// when its status reads "stopped"; any other status asks for a restart.
boost::asio::awaitable<Outcome> Cleanup::learn_core_connections() {
  auto& state = core::core_state(app_);
  connection_ = core::current_core_connection(*state.core);
  if (!connection_) {
    if (core::core_status_snapshot(*state.core).state != "stopped") co_return failed(kRestartCoreForCleanup);
    co_return Outcome{};
  }
  std::string op = "brokers.connections";
  std::optional<nlohmann::json> none;
  auto answer = co_await ops::call_core_op(op, none, none, *connection_, true);
  if (!answer) co_return failed(answer.error().detail);
  // An answer whose data cannot be read as a connection map fails the run rather than letting it
  // continue with a partial inventory.
  auto map = core_connection_map(answer->data);
  if (!map) co_return failed(kCannotInventoryConnections);
  core_connections_ = std::move(*map);
  co_return Outcome{};
}

// Copies every key and value of the broker vault service on the blocking pool; a listing error is
// returned as it came.
boost::asio::awaitable<Outcome> Cleanup::read_broker_records() {
  auto read = []() -> std::expected<std::vector<BrokerRecordEntry>, std::string> {
    auto service = secrets::broker_vault_service();
    if (!service) return std::unexpected(service.error());
    auto listed = secrets::enumerate_service_items(*service);
    if (!listed) return std::unexpected(listed.error());
    std::vector<BrokerRecordEntry> records;
    records.reserve(listed->size());
    for (auto& entry : *listed) records.push_back({std::move(entry.key), std::move(entry.value)});
    return records;
  };
  // Starts as a failure because the assignment happens inside the try, and an exception leaves the
  // run with the inventory-unreadable text.
  std::expected<std::vector<BrokerRecordEntry>, std::string> records =
      std::unexpected(std::string(kBrokerInventoryUnreadable));
  try {
    records = co_await run_blocking(runtime(), std::move(read));
  } catch (const std::exception&) {
    co_return failed(kBrokerInventoryUnreadable);
  }
  if (!records) co_return std::unexpected(records.error());
  records_ = std::move(*records);
  co_return Outcome{};
}

// Both vault reads must succeed even when no token is stored. No token gives no legacy session,
// and a token without a key is held with an empty API key.
boost::asio::awaitable<Outcome> Cleanup::read_legacy_token() {
  auto read = []() -> std::expected<std::optional<HeldKiteToken>, std::string> {
    auto token = secrets::vault_get_locked("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN");
    if (!token) return std::unexpected(token.error());
    auto key = secrets::vault_get_locked("portfolio/PORTFOLIO_KITE_API_KEY");
    if (!key) return std::unexpected(key.error());
    if (!token->has_value()) return std::nullopt;
    return HeldKiteToken{key->value_or(""), **token};
  };
  auto legacy = co_await run_blocking(runtime(), std::move(read));
  if (!legacy) co_return std::unexpected(legacy.error());
  legacy_ = std::move(*legacy);
  co_return Outcome{};
}

// One at a time, each within what is left of the window; none starts after it.
boost::asio::awaitable<std::size_t> Cleanup::revoke_all() {
  // The deadline is fixed once, so slow early calls shrink the time left for later ones. With
  // three tokens and a window used up by the first two, the third is counted unconfirmed without a
  // call, and the result is 1.
  const auto deadline = now() + settings_.revocation_window;
  std::size_t unconfirmed = 0;
  std::size_t index = 0;
  for (const auto& token : inventory_.tokens) {
    ++index;
    // Rounds up, so 0.4 ms left becomes 1 ms and one more call is still attempted.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    if (left <= std::chrono::milliseconds::zero()) {
      ++unconfirmed;
      continue;
    }
    KiteApi api = settings_.kite;
    // The call gets the smaller of its own limit and the time left: with a 10 s limit and 4 s
    // left, it gets 4 s.
    api.time_limit = std::min(api.time_limit, left);
    auto revoked = co_await kite_logout(runtime(), token.api_key, token.access_token, api);
    observe("revoked", index);
    if (!revoked) {
      ++unconfirmed;
      continue;
    }
    // Only a confirmed revocation drops that token's pending records; a failed one keeps them for
    // the next run.
    co_await drop_confirmed_pending_records(token);
    observe("pending-dropped", index);
  }
  co_return unconfirmed;
}

// A pending-revocation record of a confirmed session holds nothing live: it
// goes now, so a run cut short by the deadline still makes progress. A record
// that cannot be deleted here is deleted with the rest once all is confirmed.
boost::asio::awaitable<void> Cleanup::drop_confirmed_pending_records(const HeldKiteToken& token) {
  // Tokens without pending-revocation records, such as one held only in the vault keys, have
  // nothing to drop.
  const auto found = inventory_.pending_records_by_token.find(token);
  if (found == inventory_.pending_records_by_token.end()) co_return;
  auto names = found->second;
  auto drop = [names = std::move(names)] {
    std::vector<std::string> dropped;
    auto service = secrets::broker_vault_service();
    if (!service) return dropped;
    for (const auto& name : names) {
      // Names whose removal fails are left out of the result, so remove_records still tries them.
      if (secrets::vault_backend()->remove({*service, name})) dropped.push_back(name);
    }
    return dropped;
  };
  try {
    // Gone already: the final removal need not delete them again.
    for (auto& name : co_await run_blocking(runtime(), std::move(drop))) dropped_.insert(std::move(name));
  } catch (const std::exception&) {
  }
}

// A 200 answer whose object has "ok" equal to true counts as success. Any other answer falls back
// to one disconnect per Zerodha connection and a runtime-config drop of the Kite token plus the
// portfolio API key. The fallback still returns false, so the run stays incomplete and the next
// Disconnect retries.
boost::asio::awaitable<bool> Cleanup::core_step_body() {
  const std::string op = "brokers.disconnect";
  std::optional<nlohmann::json> query;
  std::optional<nlohmann::json> all = nlohmann::json{{"all_zerodha", true}};
  auto answer = co_await ops::call_core_op(op, query, all, *connection_, true);
  observe("core-all");
  if (answer && answer->status == 200 && answer->data.is_object()) {
    const auto ok = answer->data.find("ok");
    if (ok != answer->data.end() && *ok == true) co_return true;
  }
  std::size_t index = 0;
  for (const auto& [id, broker] : core_connections_) {
    if (broker != "zerodha") continue;
    std::optional<nlohmann::json> one = nlohmann::json{{"connection_id", id}};
    // Answers of the single-connection disconnects and of the config post are not checked, because
    // the step already counts as failed.
    auto ignored = co_await ops::call_core_op(op, query, one, *connection_, true);
    (void)ignored;
    observe("core-connection", ++index);
  }
  nlohmann::json drop = kite_token_drop_payload();
  drop["drop"]["portfolio"].push_back("PORTFOLIO_KITE_API_KEY");
  auto posted = co_await core::post_runtime_config(*connection_, drop);
  (void)posted;
  observe("core-drop");
  co_return false;
}

// The body races a timer of core_step_window. Whichever finishes first decides and the other is
// cancelled. A timeout, or a body that returns false, counts as core failure.
boost::asio::awaitable<bool> Cleanup::core_step() {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, settings_.core_step_window);
  auto raced = co_await (core_step_body() || timer.async_wait(boost::asio::use_awaitable));
  co_return raced.index() == 0 && std::get<0>(raced);
}

// Deletes every inventoried record on the blocking pool. Names already dropped are only counted,
// and the first record that cannot be removed, or whose removal throws, stops the run with
// kRecordNotRemoved.
boost::asio::awaitable<Outcome> Cleanup::remove_records() {
  auto service = secrets::broker_vault_service();
  if (!service) co_return std::unexpected(service.error());
  std::size_t index = 0;
  for (const auto& name : inventory_.record_names) {
    if (dropped_.contains(name)) {
      observe("record-deleted", ++index);
      continue;
    }
    auto remove = [address = secrets::CredentialAddress{*service, name}] {
      return secrets::vault_backend()->remove(address).has_value();
    };
    bool removed = false;
    try {
      removed = co_await run_blocking(runtime(), std::move(remove));
    } catch (const std::exception&) {
    }
    if (!removed) co_return failed(kRecordNotRemoved);
    observe("record-deleted", ++index);
  }
  co_return Outcome{};
}

// The broker epoch is incremented before the intent is recorded, so it advances even on runs that
// fail right away.
boost::asio::awaitable<Outcome> Cleanup::run() {
  auth::host_state(app_).broker_epoch.fetch_add(1);
  observe("epoch");
  marker_ = settings_.data_directory.value_or(data_dir()) / secrets::kZerodhaCleanupMarkerFile;

  auto record = [this] { return record_intent(); };
  auto intent = co_await run_blocking(runtime(), std::move(record));
  if (!intent) co_return intent;

  auto learned = co_await learn_core_connections();
  if (!learned) co_return learned;
  observe("core-connections");
  auto read = co_await read_broker_records();
  if (!read) co_return read;
  observe("broker-records");
  auto legacy = co_await read_legacy_token();
  if (!legacy) co_return legacy;
  observe("legacy-token");
  // The snapshot is taken after the vault reads; sessions added later are not revoked by this run.
  unconfirmed_ = unconfirmed_kite_sessions().copy();
  observe("unconfirmed-copied");
  auto inventory = inventory_broker_records(records_, core_connections_, legacy_, unconfirmed_);
  if (!inventory) co_return std::unexpected(inventory.error());
  inventory_ = std::move(*inventory);
  observe("inventory");

  // Revocation always runs before the core step, and both complete before the decision, so one run
  // reports both failures together.
  const std::size_t unconfirmed = co_await revoke_all();
  bool core_failed = false;
  if (connection_) core_failed = !(co_await core_step());
  observe("decided");
  if (unconfirmed != 0 || core_failed) co_return std::unexpected(incomplete_cleanup_text(unconfirmed, core_failed));

  auto removed = co_await remove_records();
  if (!removed) co_return removed;
  observe("records-removed");
  // Each of the last three steps runs on the blocking pool and returns on failure. The marker goes
  // only after the records and vault keys are gone, so an earlier failure keeps the intent.
  auto keys = [] { return remove_kite_vault_keys(); };
  auto keys_removed = co_await run_blocking(runtime(), std::move(keys));
  if (!keys_removed) co_return keys_removed;
  observe("keys-removed");
  auto unmark = [marker = marker_] { return auth::remove_account_cleanup_marker(marker); };
  auto unmarked = co_await run_blocking(runtime(), std::move(unmark));
  if (!unmarked) co_return unmarked;
  observe("marker-removed");
  // Only what this run copied: a session retired meanwhile stays for the next run.
  unconfirmed_kite_sessions().remove(unconfirmed_);
  observe("unconfirmed-emptied");
  secrets::audit_event("zerodha_disconnect_complete", "");
  observe("audited");
  co_return Outcome{};
}

}  // namespace

// For 2 sessions with the core step failed: "Zerodha cleanup is incomplete (2 unconfirmed remote
// sessions, core cleanup also failed). Credentials are retained only for retry; use Disconnect
// again." The noun stays plural even for 1.
std::string incomplete_cleanup_text(std::size_t unconfirmed, bool core_failed) {
  return "Zerodha cleanup is incomplete (" + std::to_string(unconfirmed) + " unconfirmed remote sessions" +
         (core_failed ? ", core cleanup also failed" : "") +
         "). Credentials are retained only for retry; use Disconnect again.";
}

// Eleven removals are staged: five names, each with its ".disabled" twin, then the retire key. The
// first failing removal's error is handed back to vault_transaction.
std::expected<void, std::string> remove_kite_vault_keys() {
  return secrets::vault_transaction([](secrets::SecretStore& staged) -> std::expected<void, std::string> {
    for (const auto name : kKiteVaultNames) {
      const std::string key = "portfolio/" + std::string(name);
      if (auto removed = staged.remove(key); !removed) return removed;
      if (auto removed = staged.remove(key + ".disabled"); !removed) return removed;
    }
    return staged.remove(secrets::kZerodhaRetireKey);
  });
}

// The Cleanup object lives in this coroutine's frame until run completes, so its members outlive
// every await inside run.
boost::asio::awaitable<std::expected<void, std::string>> run_broker_cleanup(AppHandle app,
                                                                            BrokerCleanupSettings settings) {
  Cleanup cleanup(std::move(app), std::move(settings));
  auto outcome = co_await cleanup.run();
  co_return outcome;
}

}  // namespace corvane::brokers
