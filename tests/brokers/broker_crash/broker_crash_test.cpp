// Crash safety of the all-Zerodha cleanup: the cleanup runs in a child process
// that dies by SIGKILL at each named step, at each store call of the Kite key
// transaction and while a revocation is in flight. After every kill the stored
// state must match what the seed and the point predict, a fresh process must
// see the intent and refuse Zerodha logins, and the next run must finish the
// job, revoking every Zerodha session of the seed and nothing else.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_stub.hpp"
#include "brokers/broker_records.hpp"
#include "support/keyring_fixture.hpp"
#include "support/keyring_raw.hpp"
#include "support/program_run.hpp"
#include "support/standin_core.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kBrokerService = "Corvane Broker Connections";
constexpr std::string_view kProductService = "Corvane";
constexpr std::string_view kAcceptanceService = "Corvane.acceptance.crash";
const std::string kConnA = "0123456789abcdef0123456789abcdef";
const std::string kConnB = "fedcba9876543210fedcba9876543210";
const std::string kConnC = "00000000000000000000000000000001";
const std::string kConnU = "11111111111111111111111111111111";
const std::vector<std::string> kKiteKeys = {
    "portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "portfolio/PORTFOLIO_KITE_API_KEY", "portfolio/ZERODHA_KITE_API_SECRET",
    "portfolio/ZERODHA_KITE_ISSUED_AT",      "portfolio/ZERODHA_KITE_PINNED_USER_ID", "portfolio/ZERODHA_KITE_API_SECRET.disabled"};
const std::string kFlag = "app/AUTH_ZERODHA_RETIRE_PENDING";
const std::string kRefusal = "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.";

enum class Core { None, StandinOk, StandinFailing };

std::string http_reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The seed: Zerodha records A (broker_id), B (brokerID only), a pending record
// P and, with a core, C (no identity; the core lists it as Zerodha); the five
// Kite keys with a paused twin; bystanders that must stay byte-identical. The
// randomised variant builds other sets of Zerodha records the same way.
struct Seed {
  std::map<std::string, std::string> zerodha;  // record name -> the session it holds
  std::optional<std::string> legacy;           // the session of the Kite keys
  std::string t3, tu;
  std::string pending;                         // P of the fixed seed

  std::vector<std::string> tokens() const {  // in the order the cleanup revokes them
    std::set<std::string> all;
    for (const auto& [name, token] : zerodha) all.insert(token);
    if (legacy) all.insert(*legacy);
    return {all.begin(), all.end()};
  }
  std::vector<std::string> record_names() const {  // in the order the cleanup deletes them
    std::vector<std::string> names;
    for (const auto& [name, token] : zerodha) names.push_back(name);
    return names;
  }
  const std::map<std::string, std::string>& record_tokens() const { return zerodha; }
};

// What the store holds after a kill, as predicted from the seed and the point.
struct Expected {
  bool marker = false;
  bool flag = false;
  std::set<std::string> records;  // Zerodha records left
  bool keys = true;               // the Kite keys and the twin
  std::set<std::string> revoked;
  bool audited = false;
  bool ambiguous_keys = false;    // inside the key transaction: all of them or none, with the flag
};

struct Point {
  std::string name;         // the step reported just before the kill
  std::optional<std::string> store;  // "N:kill-before" inside the key transaction
};

std::string show(const Point& point) { return point.store ? "store " + *point.store : point.name; }

Expected predict(const Seed& seed, const Point& point) {
  Expected e;
  const auto names = seed.record_names();
  const auto tokens = seed.tokens();
  const auto held = seed.record_tokens();
  e.records.insert(names.begin(), names.end());
  auto revoke_first = [&](std::size_t n) {
    for (std::size_t i = 0; i < n && i < tokens.size(); ++i) e.revoked.insert(tokens[i]);
  };
  // Pending records go once their session is confirmed.
  auto drop_pending_of_revoked = [&] {
    for (const auto& [name, token] : held) {
      if (name.starts_with("pending-revocation-") && e.revoked.contains(token)) e.records.erase(name);
    }
  };
  const auto index_of = [&](std::string_view prefix) {
    return static_cast<std::size_t>(std::stoul(point.name.substr(prefix.size())));
  };
  if (point.store) {
    e.marker = true, e.records.clear(), revoke_first(tokens.size()), e.ambiguous_keys = true;
    return e;
  }
  const std::string& p = point.name;
  if (p == "epoch") return e;
  e.marker = true;
  if (p == "intent-marker") return e;
  e.flag = true;
  static const std::set<std::string> before_revoking = {"intent-flag",  "core-connections",   "broker-records",
                                                        "legacy-token", "unconfirmed-copied", "inventory"};
  if (before_revoking.contains(p)) return e;
  if (p.starts_with("revoked ")) {
    const auto i = index_of("revoked ");
    revoke_first(i - 1);
    drop_pending_of_revoked();
    revoke_first(i);
    return e;
  }
  if (p.starts_with("pending-dropped ")) {
    revoke_first(index_of("pending-dropped "));
    drop_pending_of_revoked();
    return e;
  }
  revoke_first(tokens.size());
  drop_pending_of_revoked();
  if (p.starts_with("core-") || p == "decided") return e;
  if (p.starts_with("record-deleted ")) {
    const auto k = index_of("record-deleted ");
    for (std::size_t i = 0; i < k; ++i) e.records.erase(names[i]);
    return e;
  }
  e.records.clear();
  if (p == "records-removed") return e;
  e.keys = false, e.flag = false;
  if (p == "keys-removed") return e;
  e.marker = false;
  if (p == "audited") e.audited = true;
  return e;
}

std::vector<Point> named_points(const Seed& seed, Core core) {
  std::vector<Point> points;
  for (const char* name : {"epoch", "intent-marker", "intent-flag", "core-connections", "broker-records",
                           "legacy-token", "unconfirmed-copied", "inventory"}) {
    points.push_back({name, std::nullopt});
  }
  for (std::size_t i = 1; i <= seed.tokens().size(); ++i) {
    points.push_back({"revoked " + std::to_string(i), std::nullopt});
    points.push_back({"pending-dropped " + std::to_string(i), std::nullopt});
  }
  if (core != Core::None) points.push_back({"core-all", std::nullopt});
  if (core == Core::StandinFailing) {
    points.push_back({"core-connection 1", std::nullopt});  // A: the only "zerodha" entry besides C
    points.push_back({"core-connection 2", std::nullopt});
    points.push_back({"core-drop", std::nullopt});
    return points;  // that run ends incomplete
  }
  points.push_back({"decided", std::nullopt});
  for (std::size_t k = 1; k <= seed.record_names().size(); ++k) {
    points.push_back({"record-deleted " + std::to_string(k), std::nullopt});
  }
  for (const char* name : {"records-removed", "keys-removed", "marker-removed", "unconfirmed-emptied", "audited"}) {
    points.push_back({name, std::nullopt});
  }
  return points;
}

class BrokerCrash : public testing::Test {
 protected:
  void reset(Core core) {
    reset_store();
    seed = Seed{};
    const auto kite = [](const std::string& token) { return json{{"access_token", token}, {"api_key", "K"}}; };
    const auto t1 = stub.issue_token("zerodha", "K"), t2 = stub.issue_token("zerodha", "K");
    const auto t4 = stub.issue_token("zerodha", "K"), t5 = stub.issue_token("zerodha", "K");
    seed.t3 = stub.issue_token("zerodha", "K");
    seed.pending = brokers::pending_revocation_name("K", seed.t3);
    seed.zerodha = {{kConnA, t1}, {kConnB, t2}, {seed.pending, seed.t3}};
    raw_store(kBrokerService, kConnA, json({{"broker_id", "zerodha"}, {"credentials", kite(t1)}, {"expires_at", nullptr}}).dump());
    raw_store(kBrokerService, kConnB, json({{"brokerID", "zerodhaKite"}, {"credentials", kite(t2)}}).dump());
    raw_store(kBrokerService, seed.pending,
              json({{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite(seed.t3)}}).dump());
    if (core != Core::None) {
      seed.zerodha[kConnC] = t4;
      raw_store(kBrokerService, kConnC, json({{"credentials", kite(t4)}}).dump());
    }
    store_legacy(t5);
    store_bystanders();
  }

  // A fresh keyring, data directory and Kite; the seed is written afterwards.
  void reset_store() {
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    std::filesystem::remove_all(data.path() / "run");
    std::filesystem::create_directories(data.path() / "run");
    stub.reset();
    stub.register_app({"zerodha", "K", "S", "AB1234", ""});
    stub.register_app({"upstox", "UK", "US", "UP1", ""});
  }

  void store_legacy(const std::string& token) {
    seed.legacy = token;
    raw_store(kProductService, kKiteKeys[0], token);
    raw_store(kProductService, kKiteKeys[1], "K");
    raw_store(kProductService, kKiteKeys[2], "S");
    raw_store(kProductService, kKiteKeys[3], "1700000000");
    raw_store(kProductService, kKiteKeys[4], "AB1234");
    raw_store(kProductService, kKiteKeys[5], "1");
  }

  void store_bystanders() {
    seed.tu = stub.issue_token("upstox", "UK");
    raw_store(kBrokerService, kConnU,
              json({{"broker_id", "upstox"}, {"credentials", {{"access_token", seed.tu}}}, {"expires_at", nullptr}}).dump());
    raw_store(kProductService, "app/AUTH_EMAIL", "user@example.test");
    raw_store(kProductService, "app/AUTH_SESSION_TOKEN", "session-bystander");
    raw_store(kProductService, "llm/OPENAI_API_KEY", "sk-bystander");
    raw_store(kAcceptanceService, "app/AUTH_EMAIL", "acceptance@example.test");
    bystanders = bystander_items();
  }

  std::vector<RawItem> bystander_items() const {
    std::vector<RawItem> kept;
    for (auto& item : raw_list_items()) {
      const auto user = item.attributes.find("user");
      const auto service = item.attributes.find("service");
      if (user == item.attributes.end() || service == item.attributes.end()) continue;
      if (user->second == kConnU || user->second == "app/AUTH_EMAIL" || user->second == "llm/OPENAI_API_KEY") {
        kept.push_back(item);
      }
    }
    return kept;
  }

  std::optional<StandinCore>& start_core(Core core, bool ok) {
    standin.reset();
    if (core == Core::None) return standin;
    json list = {{"ok", ok},
                 {"connections",
                  {{{"connection_id", kConnA}, {"broker_id", "zerodha"}},
                   {{"connection_id", kConnB}, {"broker_id", "zerodhaKite"}},
                   {{"connection_id", kConnC}, {"broker_id", "zerodha"}},
                   {{"connection_id", kConnU}, {"broker_id", "upstox"}}}}};
    standin.emplace(with_scenario({{"default", {{"record", true}, {"raw_reply", http_reply(200, list.dump())}}}}));
    return standin;
  }

  std::vector<std::string> child_args(const std::string& mode) const {
    std::string core = "none";
    if (standin) {
      const auto& c = standin->connection();
      core = std::to_string(c.port) + ":" + c.control_token + ":" + std::to_string(c.pid) + ":" +
             std::to_string(c.creation_time);
    }
    return {(bin_dir() / "broker_cleanup_child").string(), mode, "--data-home=" + (data.path() / "run").string(),
            "--kite=" + stub.base(BrokerRole::KiteApi), "--core=" + core};
  }
  ProgramResult run_child(const Point* point) const {
    auto args = child_args("run");
    if (point && point->store) args.push_back("--kill-store=" + *point->store);
    if (point && !point->store) args.push_back("--kill=" + point->name);
    return run_program(args);
  }
  // With a core, broker_auth_begin is probed on A ("zerodha") and B ("zerodhaKite").
  json probe() const {
    auto args = child_args("probe");
    if (standin) {
      args.push_back("--zerodha-connection=" + kConnA);
      args.push_back("--zerodha-connection=" + kConnB);
    }
    const auto result = run_program(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return json::parse(result.out, nullptr, false);
  }

  // The child's data directory under its data home.
  std::filesystem::path run_dir() const {
    if (child_data_dir.empty()) {
      const auto where = run_program(child_args("where"));
      if (where.exit_code != 0 || where.out.empty()) throw std::runtime_error("broker_cleanup_child where: " + where.err);
      child_data_dir = where.out.substr(0, where.out.size() - 1);
    }
    return child_data_dir;
  }
  bool marker() const { return std::filesystem::exists(std::filesystem::symlink_status(run_dir() / ".zerodha-cleanup-pending")); }
  std::size_t audit_lines() const {
    std::ifstream in(run_dir() / "logs" / "audit.log");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" zerodha_disconnect_complete") != std::string::npos;
    return n;
  }
  std::set<std::string> zerodha_records() const {
    std::set<std::string> left;
    for (const auto& name : seed.record_names()) {
      if (raw_lookup(kBrokerService, name)) left.insert(name);
    }
    return left;
  }
  std::size_t kite_keys_left() const {
    std::size_t n = 0;
    for (const auto& key : kKiteKeys) n += raw_lookup(kProductService, key).has_value();
    return n;
  }
  std::set<std::string> revoked() const {
    std::set<std::string> gone;
    for (const auto& token : seed.tokens()) {
      if (!stub.token_live("zerodha", token)) gone.insert(token);
    }
    return gone;
  }

  // After recovery: the stored state against the prediction and the invariants.
  void check_state(const Expected& e, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(marker(), e.marker);
    EXPECT_EQ(zerodha_records(), e.records);
    const bool flag = raw_lookup(kProductService, kFlag).has_value();
    const auto keys = kite_keys_left();
    if (e.ambiguous_keys) {
      EXPECT_TRUE((keys == kKiteKeys.size() && flag) || (keys == 0 && !flag)) << keys << " keys, flag " << flag;
    } else {
      EXPECT_EQ(flag, e.flag);
      EXPECT_EQ(keys, e.keys ? kKiteKeys.size() : 0u);
    }
    EXPECT_EQ(revoked(), e.revoked);
    EXPECT_EQ(audit_lines(), e.audited ? 1u : 0u);
    check_invariants();
  }

  void check_invariants() {
    const bool intent = marker() || raw_lookup(kProductService, kFlag).has_value();
    if (!intent && marker_seen) {
      EXPECT_TRUE(zerodha_records().empty() && kite_keys_left() == 0) << "the intent went before the credentials";
    }
    // Every session no longer stored here is revoked at Kite.
    std::set<std::string> stored;
    for (const auto& [name, token] : seed.record_tokens()) {
      if (raw_lookup(kBrokerService, name)) stored.insert(token);
    }
    if (seed.legacy && raw_lookup(kProductService, kKiteKeys[0])) stored.insert(*seed.legacy);
    for (const auto& token : seed.tokens()) {
      if (!stored.contains(token)) {
        EXPECT_FALSE(stub.token_live("zerodha", token)) << "a dropped session is live";
      }
    }
    EXPECT_EQ(bystander_items(), bystanders);
    EXPECT_TRUE(stub.token_live("upstox", seed.tu));
    EXPECT_EQ(stub.flagged_requests(), 0u);
  }

  // The credential window the probe's logins would open: it notes that it
  // opened and answers a developer app, so a login past it would go on.
  std::filesystem::path place_credential_window() const {
    const auto opened = data.path() / "run" / "credential-window-opened";
    std::filesystem::remove(opened);
    const auto program = data.path() / "run" / "credential-window";
    std::ofstream(program) << "#!/bin/sh\ncat > /dev/null\ntouch '" << opened.string()
                           << "'\necho '{\"api_key\":\"K\",\"api_secret\":\"S\"}'\n";
    ::chmod(program.c_str(), 0755);
    return opened;
  }
  std::size_t credential_route_requests() const {
    std::size_t n = 0;
    if (!standin) return n;
    for (const auto& request : standin->recorded_requests()) {
      n += request.value("head", std::string()).find(" /portfolio/connections/credentials ") != std::string::npos;
    }
    return n;
  }

  void check_probe_refuses(const Expected& e) {
    const auto asked = stub.requests().size();
    const auto handed = credential_route_requests();
    const auto window_opened = place_credential_window();
    const json seen = probe();
    ASSERT_TRUE(seen.is_object());
    EXPECT_EQ(seen["pending"], true);
    for (const auto& [name, refusal] : seen["refusals"].items()) EXPECT_EQ(refusal, kRefusal) << name;
    std::vector<std::string> logins = {"kite_credentials_entry", "kite_exchange", "kite_login_start"};
    if (standin) {  // broker_auth_begin needs a core to find the connection's broker
      for (const auto& id : {kConnA, kConnB}) {
        logins.push_back("broker_auth_begin window " + id);
        logins.push_back("broker_auth_begin file " + id);
      }
    }
    for (const auto& login : logins) EXPECT_TRUE(seen["refusals"].contains(login)) << login << " has its row";
    // Refused before anything was opened, bound or asked.
    EXPECT_EQ(seen["opened"], json({{"browser", 0}, {"dialogs", 0}}));
    EXPECT_FALSE(std::filesystem::exists(window_opened)) << "a refused login opened the credential window";
    EXPECT_EQ(credential_route_requests(), handed) << "a refused login reached the core's credential route";
    EXPECT_EQ(stub.requests().size(), asked) << "a refused login asked Kite";
    const auto& status = seen["kite_status"];
    ASSERT_TRUE(status.is_object()) << status;
    EXPECT_EQ(status["connected"], false);
    EXPECT_EQ(status["fresh"], false);
    EXPECT_EQ(status["cleanup_pending"], true);
    const auto& payload = seen["payload"];
    ASSERT_TRUE(payload.is_object()) << payload;
    EXPECT_EQ(payload["drop"], json({{"portfolio", {"PORTFOLIO_KITE_API_KEY", "PORTFOLIO_KITE_ACCESS_TOKEN"}}}));
    for (const auto& entry : payload["set"]) {
      if (entry["scope"] != "portfolio") continue;
      EXPECT_FALSE(entry["values"].contains("PORTFOLIO_KITE_API_KEY"));
      EXPECT_FALSE(entry["values"].contains("PORTFOLIO_KITE_ACCESS_TOKEN"));
    }
    if (e.ambiguous_keys) return;
    std::size_t connections = 1;  // U
    std::size_t cleanup = 0;
    for (const auto& name : e.records) (name.starts_with("pending-revocation-") ? cleanup : connections) += 1;
    if (e.keys) ++connections;
    EXPECT_EQ(seen["status"], json({{"cleanup_records", cleanup}, {"connections", connections}}));
  }

  // Resumes in a fresh process and checks that everything is done.
  void resume_and_check_complete(const std::string& where) {
    SCOPED_TRACE(where + " (resumed)");
    const auto result = run_child(nullptr);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "null\n");
    EXPECT_TRUE(zerodha_records().empty());
    EXPECT_EQ(kite_keys_left(), 0u);
    EXPECT_FALSE(raw_lookup(kProductService, kFlag).has_value());
    EXPECT_FALSE(marker());
    const auto all = seed.tokens();
    EXPECT_EQ(revoked(), std::set<std::string>(all.begin(), all.end()));
    EXPECT_EQ(audit_lines(), 1u);
    check_invariants();
  }

  void run_point(Core core, const Point& point) {
    const std::string where = show(point);
    reset(core);
    start_core(core, core != Core::StandinFailing);
    marker_seen = false;
    const auto killed = run_child(&point);
    ASSERT_EQ(killed.term_signal, SIGKILL) << where << ": " << killed.out << killed.err;
    marker_seen = marker();
    const Expected e = predict(seed, point);
    // The fresh process meets a core that lists its connections again.
    if (core == Core::StandinFailing) start_core(core, true);
    if (e.marker || e.flag) check_probe_refuses(e);  // its vault access recovers a journal
    check_state(e, where);
    if (!e.marker && !e.flag && e.records.empty()) return;  // past the intent's removal: nothing to resume
    resume_and_check_complete(where);
  }

  // The named points whose place in the list falls to this shard.
  void run_all_named(Core core, std::size_t shard, std::size_t shards) {
    reset(core);
    const auto points = named_points(seed, core);
    for (std::size_t i = shard; i < points.size(); i += shards) {
      run_point(core, points[i]);
      if (HasFatalFailure()) return;
    }
  }

  TempDir data;
  BrokerStub stub;
  Seed seed;
  std::vector<RawItem> bystanders;
  std::optional<StandinCore> standin;
  bool marker_seen = false;
  mutable std::filesystem::path child_data_dir;
};

// The long tables are split into shards, each its own test and process (and so
// its own keyring), that ctest runs side by side: shard k takes every
// kShards-th row from row k on. Together they cover every row.
constexpr std::size_t kShards = 4;

class BrokerCrashShard : public BrokerCrash, public testing::WithParamInterface<std::size_t> {
 protected:
  std::size_t shard() const { return GetParam(); }
  bool mine(std::size_t row) const { return row % kShards == shard(); }
};

std::string shard_name(const testing::TestParamInfo<std::size_t>& info) {
  return "Shard" + std::to_string(info.param + 1) + "Of" + std::to_string(kShards);
}

INSTANTIATE_TEST_SUITE_P(, BrokerCrashShard, testing::Range<std::size_t>(0, kShards), shard_name);

TEST_P(BrokerCrashShard, EveryStepWithTheCoreStopped) { run_all_named(Core::None, shard(), kShards); }

TEST_P(BrokerCrashShard, EveryStepWithACoreThatForgetsZerodha) { run_all_named(Core::StandinOk, shard(), kShards); }

TEST_P(BrokerCrashShard, EveryStepWithACoreThatWillNotForgetZerodha) {
  if (shard() != 0) {
    run_all_named(Core::StandinFailing, shard(), kShards);
    return;
  }
  // Without a kill that run is incomplete, with the core clause.
  reset(Core::StandinFailing);
  start_core(Core::StandinFailing, false);
  const auto incomplete = run_child(nullptr);
  EXPECT_EQ(incomplete.out,
            json("Zerodha cleanup is incomplete (0 unconfirmed remote sessions, core cleanup also failed). "
                 "Credentials are retained only for retry; use Disconnect again.").dump() + "\n");
  const auto sent = standin->recorded_requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back()["head"].get<std::string>().find("POST /runtime/config "), std::string::npos);
  EXPECT_EQ(json::parse(sent.back()["body"].get<std::string>()),
            json({{"drop", {{"portfolio", {"PORTFOLIO_KITE_ACCESS_TOKEN", "PORTFOLIO_KITE_API_KEY"}}}}}));
  run_all_named(Core::StandinFailing, shard(), kShards);
}

// Inside the Kite key transaction: a kill before and after every store call
// (each shard takes its share of the calls; past the last one a run completes).
TEST_P(BrokerCrashShard, EveryStoreCallOfTheKeyTransaction) {
  for (std::size_t n = shard();; n += kShards) {
    bool finished = false;
    for (const char* mode : {"kill-before", "kill-after"}) {
      const Point point{"", std::to_string(n) + ":" + mode};
      reset(Core::None);
      const auto result = run_child(&point);
      if (result.exit_code == 0) {  // past the transaction's last call
        finished = true;
        break;
      }
      ASSERT_EQ(result.term_signal, SIGKILL) << show(point) << result.err;
      const Expected e = predict(seed, point);
      marker_seen = true;
      check_probe_refuses(e);
      check_state(e, show(point));
      resume_and_check_complete(show(point));
      if (HasFatalFailure()) return;
    }
    if (finished) break;
    ASSERT_LT(n, 64u) << "the transaction never ended";
  }
}

// Killed while a revocation is in flight: Kite never answered ("hang"), or it
// revoked the session and the answer never came ("revoke, then hang").
TEST_P(BrokerCrashShard, KilledWhileARevocationIsInFlight) {
  const auto route = broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
  std::size_t row = 0;
  for (const bool acted : {false, true}) {
    for (std::size_t i = 1; i <= 4; ++i) {
      if (!mine(row++)) continue;
      const std::string where = std::string(acted ? "revoke, then hang" : "hang") + " at " + std::to_string(i);
      SCOPED_TRACE(where);
      reset(Core::None);
      for (std::size_t j = 1; j < i; ++j) stub.push(route, BrokerStubReply::model());
      stub.push(route, acted ? BrokerStubReply::act_then_hang() : BrokerStubReply::hang());
      auto child = start_program(child_args("run"));
      ASSERT_TRUE(stub.wait_for_request(route, i - 1, 20s));
      child.signal(SIGKILL);
      const auto killed = child.finish();
      ASSERT_EQ(killed.term_signal, SIGKILL);
      stub.release();
      // As after revocation i-1 and the drop of its pending record; "revoke,
      // then hang" revoked session i as well.
      Expected e = i == 1 ? predict(seed, {"inventory", std::nullopt})
                          : predict(seed, {"pending-dropped " + std::to_string(i - 1), std::nullopt});
      if (acted) e.revoked.insert(seed.tokens()[i - 1]);
      marker_seen = true;
      check_probe_refuses(e);
      check_state(e, where);
      resume_and_check_complete(where);
      if (HasFatalFailure()) return;
    }
  }
}

// One DELETE answered 500: the run is incomplete with the count 1 and removes
// only the pending record of a confirmed session; the next run completes.
TEST_F(BrokerCrash, ATransientKiteFailureIsRetriedByTheNextRun) {
  reset(Core::None);
  stub.push(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token"), BrokerStubReply::json(500, {{"status", "error"}}));
  const auto first = run_child(nullptr);
  EXPECT_EQ(first.out, json("Zerodha cleanup is incomplete (1 unconfirmed remote sessions). Credentials are retained "
                            "only for retry; use Disconnect again.").dump() + "\n");
  Expected e = predict(seed, {"decided", std::nullopt});
  const auto refused = seed.tokens().front();
  e.revoked.erase(refused);
  if (refused == seed.t3) e.records.insert(seed.pending);
  marker_seen = true;
  check_probe_refuses(e);
  check_state(e, "transient");
  resume_and_check_complete("transient");
}

// Seeded random states: 0 to 6 Zerodha records of the three kinds, a legacy
// session or none, a kill at a random step (or none) and maybe one revocation
// Kite fails. Disconnect is repeated until it completes, at most 8 runs, and
// the invariants hold after each.
TEST_P(BrokerCrashShard, RandomisedStatesConvergeWithinEightRuns) {
  const auto route = broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
  for (unsigned number = 1; number <= 20; ++number) {
    if (!mine(number)) continue;
    std::mt19937 rng(number);
    reset_store();
    seed = Seed{};
    const auto kite = [](const std::string& token) { return json{{"access_token", token}, {"api_key", "K"}}; };
    const unsigned count = rng() % 7;
    for (unsigned i = 0; i < count; ++i) {
      const auto token = stub.issue_token("zerodha", "K");
      char hex[33];
      std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", unsigned(rng()), unsigned(rng()), unsigned(rng()),
                    unsigned(rng()));
      std::string name = hex;
      json record;
      switch (rng() % 3) {
        case 0: record = {{"broker_id", "zerodha"}, {"credentials", kite(token)}, {"expires_at", nullptr}}; break;
        case 1: record = {{"brokerID", "zerodhaKite"}, {"credentials", kite(token)}}; break;
        default:
          name = brokers::pending_revocation_name("K", token);
          record = {{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite(token)}};
      }
      raw_store(kBrokerService, name, record.dump());
      seed.zerodha[name] = token;
    }
    if (rng() % 2) store_legacy(stub.issue_token("zerodha", "K"));
    store_bystanders();
    const auto points = named_points(seed, Core::None);
    const std::size_t pick = rng() % (points.size() + 1);  // the last choice: no kill
    std::string failing = "none";
    if (rng() % 2 && !seed.tokens().empty()) {
      const std::size_t before = rng() % seed.tokens().size();
      for (std::size_t k = 0; k < before; ++k) stub.push(route, BrokerStubReply::model());
      stub.push(route, BrokerStubReply::json(500, {{"status", "error"}}));
      failing = std::to_string(before + 1);
    }
    SCOPED_TRACE("seed " + std::to_string(number) + ", " + std::to_string(count) + " records, kill at " +
                 (pick < points.size() ? points[pick].name : std::string("none")) + ", failing DELETE " + failing);
    marker_seen = false;
    bool complete = false;
    for (int run = 0; run < 8 && !complete; ++run) {
      const Point* kill = run == 0 && pick < points.size() ? &points[pick] : nullptr;
      const auto result = run_child(kill);
      // A failing revocation can end the run before the kill point.
      if (!kill || result.term_signal != SIGKILL) {
        ASSERT_EQ(result.exit_code, 0) << result.err;
        complete = result.out == "null\n";
      }
      marker_seen = marker_seen || marker();
      check_invariants();
      if (HasFailure()) return;
    }
    EXPECT_TRUE(complete);
    EXPECT_TRUE(zerodha_records().empty());
    EXPECT_EQ(kite_keys_left(), 0u);
    EXPECT_FALSE(raw_lookup(kProductService, kFlag).has_value());
    EXPECT_FALSE(marker());
    const auto all = seed.tokens();
    EXPECT_EQ(revoked(), std::set<std::string>(all.begin(), all.end()));
    if (HasFailure()) return;
  }
}

// The Kite connect of a new token over an existing session (key K, token T0,
// a pin), killed after each of its steps and before and after each store call
// of its save. A fresh process then finds the old session or the new one,
// never a mix; once the previous token was held its pending-revocation record
// exists; and Disconnect completes, revoking T0 and every token that was stored.
class KiteConnectCrash : public BrokerCrash {
 protected:
  void seed_connect() {
    reset_store();
    seed = Seed{};
    store_legacy(stub.issue_token("zerodha", "K"));
    t0 = *seed.legacy;
    store_bystanders();
    t1 = stub.issue_token("zerodha", "K");
    standin.reset();
    standin.emplace(with_scenario({{"default", {{"record", true}}}}));
  }
  ProgramResult connect_child(const Point* point) const {
    auto args = child_args("connect");
    args.push_back("--token=" + t1);
    if (point && point->store) args.push_back("--kill-store=" + *point->store);
    if (point && !point->store) args.push_back("--kill=" + point->name);
    return run_program(args);
  }

  // After the kill and a fresh process's recovery. True when the new session is stored.
  bool check_after_kill(const std::string& where) {
    SCOPED_TRACE(where);
    const json seen = probe();  // its first vault access recovers a journal
    EXPECT_EQ(seen["pending"], false);
    const auto token = raw_lookup(kProductService, kKiteKeys[0]);
    const auto issued = raw_lookup(kProductService, kKiteKeys[3]);
    const bool fresh = token == t1;
    EXPECT_TRUE(fresh || token == t0) << "token " << token.value_or("(none)");
    if (fresh) {
      EXPECT_NE(issued, std::optional<std::string>("1700000000"));
      EXPECT_TRUE(issued && !issued->empty() && issued->find_first_not_of("0123456789") == std::string::npos);
    } else {
      EXPECT_EQ(issued, "1700000000");
    }
    EXPECT_EQ(raw_lookup(kProductService, kKiteKeys[1]), "K");
    EXPECT_EQ(raw_lookup(kProductService, kKiteKeys[2]), "S");
    EXPECT_EQ(raw_lookup(kProductService, kKiteKeys[4]), "AB1234");
    EXPECT_EQ(raw_lookup(kProductService, kKiteKeys[5]), "1");
    EXPECT_FALSE(raw_lookup(kProductService, "host/credential-transaction-v1"));
    EXPECT_EQ(bystander_items(), bystanders);
    return fresh;
  }

  // Disconnect (the core stopped) completes; T0 is revoked, and the new token
  // whenever it was stored. One killed before its save stays live at Kite
  // until it expires: no record of it exists anywhere.
  void disconnect_and_check(bool fresh, const std::string& where) {
    SCOPED_TRACE(where + " (disconnect)");
    standin.reset();
    const auto result = run_child(nullptr);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "null\n");
    EXPECT_FALSE(stub.token_live("zerodha", t0));
    EXPECT_EQ(stub.token_live("zerodha", t1), !fresh);
    EXPECT_EQ(kite_keys_left(), 0u);
    EXPECT_FALSE(raw_lookup(kBrokerService, brokers::pending_revocation_name("K", t0)));
  }

  std::string t0, t1;
};

TEST_F(KiteConnectCrash, KilledAfterHoldingThePreviousTokenAndAfterThePost) {
  for (const std::string step : {"held-previous", "posted"}) {
    seed_connect();
    const Point point{step, std::nullopt};
    const auto killed = connect_child(&point);
    ASSERT_EQ(killed.term_signal, SIGKILL) << step << ": " << killed.out << killed.err;
    EXPECT_TRUE(raw_lookup(kBrokerService, brokers::pending_revocation_name("K", t0))) << step;
    const bool fresh = check_after_kill(step);
    EXPECT_EQ(fresh, step == "posted");
    disconnect_and_check(fresh, step);
    if (HasFatalFailure()) return;
  }
}

// Killed just before, and in the other instance just after, each store call of
// the save in turn, until a connect runs whole. The two instances run side by
// side; each sees every state the save leaves between two store calls.
class KiteConnectSaveCrash : public KiteConnectCrash, public testing::WithParamInterface<const char*> {};

TEST_P(KiteConnectSaveCrash, KilledAtEveryStoreCallOfTheSave) {
  const std::string mode = GetParam();
  bool committed = false;
  for (std::size_t n = 0;; ++n) {
    const Point point{"", std::to_string(n) + ":" + mode};
    seed_connect();
    const auto result = connect_child(&point);
    if (result.exit_code == 0) {  // past the save's last store call: a whole connect
      const auto answer = json::parse(result.out, nullptr, false);
      ASSERT_TRUE(answer.is_object()) << result.out;
      EXPECT_EQ(answer["user_id"], "AB1234");
      EXPECT_TRUE(check_after_kill("complete"));
      disconnect_and_check(true, "complete");
      break;
    }
    ASSERT_EQ(result.term_signal, SIGKILL) << show(point) << result.err;
    EXPECT_TRUE(raw_lookup(kBrokerService, brokers::pending_revocation_name("K", t0))) << show(point);
    const bool fresh = check_after_kill(show(point));
    // Once the new session is seen it stays: a later kill never finds the old one.
    if (committed) EXPECT_TRUE(fresh) << show(point);
    committed = committed || fresh;
    disconnect_and_check(fresh, show(point));
    if (HasFatalFailure()) return;
    ASSERT_LT(n, 64u) << "the save never ended";
  }
  // A kill just after each store call falls after the commit's own; one just before can only if a store follows it.
  if (mode == "kill-after") EXPECT_TRUE(committed) << "no kill fell after the commit";
}

INSTANTIATE_TEST_SUITE_P(, KiteConnectSaveCrash, testing::Values("kill-before", "kill-after"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "kill-before" ? "KillBefore" : "KillAfter";
                         });

// While a cleanup is pending the page sees no session, whatever is stored.
TEST_F(BrokerCrash, KiteStatusShowsNoSessionWhileACleanupIsPending) {
  reset_store();
  seed = Seed{};
  store_legacy(stub.issue_token("zerodha", "K"));
  raw_store(kProductService, kKiteKeys[3], std::to_string(std::time(nullptr)));
  store_bystanders();
  raw_store(kProductService, kFlag, "1");
  Expected e;
  e.flag = true;
  e.records.clear();
  check_probe_refuses(e);
}

}  // namespace
}  // namespace corvane::test
