// The all-Zerodha cleanup and the disconnect and status commands, end to end:
// a real keyring, the brokers' stand-in as Kite, a real stand-in core where the
// core takes part. What the keyring, the marker and the stand-ins hold after
// each run is read back raw.
#include <atomic>

#include "brokers/broker_records.hpp"
#include "brokers/held_kite_token.hpp"
#include "brokers/zerodha_cleanup_guard.hpp"
#include "cleanup_harness.hpp"
#include "secrets/runtime_config.hpp"
#include "secrets/zerodha_cleanup_check.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Three 32-character connection ids. seed() stores A and B as Zerodha records and U as an Upstox
// record, and core_list() reports the same three to the core's callers.
const std::string kConnA = "0123456789abcdef0123456789abcdef";
const std::string kConnB = "fedcba9876543210fedcba9876543210";
const std::string kConnU = "11111111111111111111111111111111";
// These are the five Kite key names, always read under the "portfolio/" prefix.
// expect_zerodha_gone() requires all five to be absent, and expect_everything_kept() requires all
// five to be present.
constexpr std::array<const char*, 5> kKiteNames = {"PORTFOLIO_KITE_ACCESS_TOKEN", "PORTFOLIO_KITE_API_KEY",
                                                   "ZERODHA_KITE_API_SECRET", "ZERODHA_KITE_ISSUED_AT",
                                                   "ZERODHA_KITE_PINNED_USER_ID"};
// The paused twin of the API secret key. seed() stores it as "1", and it has to disappear together
// with the Kite keys.
const std::string kTwin = "portfolio/ZERODHA_KITE_API_SECRET.disabled";
// The intent flag. A run that stops short leaves it at "1", and a completed run or an empty
// kite_disconnect removes it.
const std::string kFlag = "app/AUTH_ZERODHA_RETIRE_PENDING";
// The fixed ending of every incomplete-cleanup message. Tests that read app.cleanup() results
// build the text inline with this tail, because that rendering has no quotes around the message.
const std::string kIncompleteTail = "Credentials are retained only for retry; use Disconnect again.";

// Builds the credentials object in the shape stored records carry it, so the cleanup reads the api
// key and the access token from it.
json kite(const std::string& key, const std::string& token) { return {{"access_token", token}, {"api_key", key}}; }

// Builds the text shown() gives for a failed app.call(): the message sits in double quotes after
// "error". For example, incomplete(0, true) reads "(0 unconfirmed remote sessions, core cleanup
// also failed)". With core_failed false the inserted clause is dropped.
std::string incomplete(std::size_t count, bool core_failed) {
  return "error \"Zerodha cleanup is incomplete (" + std::to_string(count) + " unconfirmed remote sessions" +
         (core_failed ? ", core cleanup also failed" : "") + "). " + kIncompleteTail + "\"";
}

class ZerodhaCleanup : public BrokerCleanupTest {
 protected:
  // Removing a copy of the list's own entries empties the unconfirmed-session list, so no session
  // appended by an earlier test is revoked here or counted in a comparison.
  void SetUp() override {
    BrokerCleanupTest::SetUp();
    auto& list = brokers::unconfirmed_kite_sessions();
    list.remove(list.copy());
  }

  // Records A (broker_id), B (brokerID only), a pending record, the five Kite
  // keys with a paused twin; an Upstox record and other keys as bystanders.
  void seed() {
    // There are four distinct live Zerodha sessions: t1 for record A, t2 for record B, t3 for the
    // pending record and t5 for the legacy keys. tu belongs to Upstox and must stay live.
    t1 = live_token(), t2 = live_token(), t3 = live_token(), t5 = live_token();
    tu = stub.issue_token("upstox", "UK");
    // The pending record's name is derived from the api key and t3, so it names the record of that
    // one session.
    pending = brokers::pending_revocation_name("K", t3);
    store_record(kConnA, {{"broker_id", "zerodha"}, {"credentials", kite("K", t1)}, {"expires_at", nullptr}});
    // Record B carries only "brokerID" with the "zerodhaKite" spelling. The cleanup must still
    // count it as Zerodha and revoke t2.
    store_record(kConnB, {{"brokerID", "zerodhaKite"}, {"credentials", kite("K", t2)}});
    store_record(pending, {{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite("K", t3)}});
    store_record(kConnU, {{"broker_id", "upstox"}, {"credentials", {{"access_token", tu}}}, {"expires_at", nullptr}});
    // t5 in the legacy keys is a separate fourth session. Together with the three record tokens
    // this gives the four DELETEs the disconnect test expects.
    store_key("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", t5);
    store_key("portfolio/PORTFOLIO_KITE_API_KEY", "K");
    store_key("portfolio/ZERODHA_KITE_API_SECRET", "S");
    store_key("portfolio/ZERODHA_KITE_ISSUED_AT", "1700000000");
    store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", "AB1234");
    store_key(kTwin, "1");
    store_key("llm/OPENAI_API_KEY", "sk-bystander");
  }
  // This is the body the StandinCore returns to every request. Because it has "ok":true, the
  // disconnect POSTs that reuse it are confirmed as well. It lists B under "zerodhaKite" so the
  // tests can check how that spelling is treated.
  json core_list() const {
    return {{"ok", true},
            {"connections",
             {{{"connection_id", kConnA}, {"broker_id", "zerodha"}},
              {{"connection_id", kConnB}, {"broker_id", "zerodhaKite"}},
              {{"connection_id", kConnU}, {"broker_id", "upstox"}}}}};
  }

  // Checks every trace of Zerodha in one place: the three records, the five keys, the twin, the
  // flag, the marker file, and each of the four sessions at the broker stub.
  void expect_zerodha_gone() {
    for (const auto& name : {kConnA, kConnB, pending}) EXPECT_EQ(record(name), std::nullopt) << name;
    for (const auto* name : kKiteNames) {
      EXPECT_EQ(key(std::string("portfolio/") + name), std::nullopt) << name;
    }
    EXPECT_EQ(key(kTwin), std::nullopt);
    EXPECT_EQ(key(kFlag), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(zerodha_marker()));
    for (const auto& token : {t1, t2, t3, t5}) EXPECT_FALSE(stub.token_live("zerodha", token));
  }
  // Covers what must survive a Zerodha cleanup. app/AUTH_EMAIL is not seeded here, and each test
  // that calls this signs in first.
  void expect_bystanders_kept() {
    EXPECT_TRUE(record(kConnU));
    EXPECT_TRUE(stub.token_live("upstox", tu));
    EXPECT_EQ(stub.flagged_requests(), 0u) << "no DELETE reaches Upstox or Fyers";
    EXPECT_EQ(key("llm/OPENAI_API_KEY"), "sk-bystander");
    EXPECT_EQ(key("app/AUTH_EMAIL"), "user@example.test");
  }
  // Connection records, keys, flag and marker stay; a pending record stays
  // unless its session was confirmed revoked.
  void expect_everything_kept() {
    for (const auto& name : {kConnA, kConnB}) EXPECT_TRUE(record(name)) << name;
    // The pending record's presence must equal t3 still being live. If the run confirmed t3
    // revoked, the record has already gone. Otherwise it stays for the next run.
    EXPECT_EQ(record(pending).has_value(), stub.token_live("zerodha", t3));
    for (const auto* name : kKiteNames) EXPECT_TRUE(key(std::string("portfolio/") + name)) << name;
    EXPECT_TRUE(key(kTwin));
    EXPECT_EQ(key(kFlag), "1");
    EXPECT_TRUE(std::filesystem::exists(zerodha_marker()));
  }

  // These are filled by seed(), and the expect_ helpers read them, so those helpers are only
  // meaningful after seed().
  std::string t1, t2, t3, t5, tu, pending;
};

TEST_F(ZerodhaCleanup, DisconnectOfAZerodhaConnectionRetiresEveryZerodhaSession) {
  CleanupApp app;
  app.sign_in();
  seed();
  StandinCore standin(core_answering(core_list()));
  app.use_core(standin);

  // "revoked" is reported only because every held session was confirmed and the core accepted the
  // all-Zerodha disconnect.
  EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnA}})),
            R"(answer {"ok":true,"portfolio_retained":true,"remote_revocation":"revoked"})");
  EXPECT_EQ(deletes(), 4u) << "one DELETE per distinct held session";
  expect_zerodha_gone();
  expect_bystanders_kept();
  EXPECT_EQ(audit_lines("zerodha_disconnect_complete"), 1u);
  // Collects the body of every disconnect POST the core received. The core accepted the
  // all_zerodha request, so it must be the only one.
  std::vector<json> bodies;
  for (const auto& request : standin.recorded_requests()) {
    if (request["head"].get<std::string>().starts_with("POST /portfolio/connections/disconnect ")) {
      bodies.push_back(json::parse(request["body"].get<std::string>()));
    }
  }
  EXPECT_EQ(bodies, std::vector<json>{json({{"all_zerodha", true}})}) << "confirmed at once: no per-connection calls";
  // check_no_zerodha_cleanup succeeds here because the completed run removed the marker.
  EXPECT_TRUE(brokers::check_no_zerodha_cleanup(data_dir())) << "logins are allowed again";
}

TEST_F(ZerodhaCleanup, DisconnectOfAnotherBrokerOnlyForgetsItLocally) {
  CleanupApp app;
  app.sign_in();
  seed();
  StandinCore standin(core_answering(core_list()));
  app.use_core(standin);

  // For a non-Zerodha broker the answer points the user to the broker's portal instead of
  // revoking, and only the local record and the core's connection are dropped.
  EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnU}})),
            R"(answer {"ok":true,"portfolio_retained":true,"remote_revocation":"use_broker_portal"})");
  EXPECT_EQ(record(kConnU), std::nullopt);
  EXPECT_TRUE(stub.requests().empty()) << "no request reaches any broker";
  EXPECT_TRUE(stub.token_live("upstox", tu));
  EXPECT_TRUE(record(kConnA));
  // Disconnecting Upstox must not start a Zerodha cleanup, so no marker is written.
  EXPECT_FALSE(std::filesystem::exists(zerodha_marker()));
  const auto requests = standin.recorded_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>()), json({{"connection_id", kConnU}}));

  // Its record already gone: the same answer.
  EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnU}})),
            R"(answer {"ok":true,"portfolio_retained":true,"remote_revocation":"use_broker_portal"})");
}

TEST_F(ZerodhaCleanup, DisconnectRefusalsOfOtherBrokersKeepTheRecord) {
  CleanupApp app;
  app.sign_in();
  seed();
  {
    json list = core_list();
    list["ok"] = false;  // the core's disconnect answer reads the same body
    StandinCore standin(core_answering(list));
    app.use_core(standin);
    EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnU}})),
              R"(error "Could not disconnect this account.")");
    EXPECT_TRUE(record(kConnU));
    // This id is not in the core's list, so the lookup finds nothing and nothing is sent for it.
    EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", "22222222222222222222222222222222"}})),
              R"(error "Broker connection is unavailable.")");
  }
  // An HTTP 500 on the lookup is a read failure. The error is distinct from a refused disconnect,
  // and the Upstox record is still kept.
  StandinCore broken(with_scenario({{"default", {{"raw_reply", http_reply(500, "{}")}}}}));
  app.use_core(broken);
  EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnU}})),
            R"(error "Could not read broker connection.")");
  EXPECT_TRUE(record(kConnU));
  EXPECT_FALSE(std::filesystem::exists(zerodha_marker())) << "nothing Zerodha was started";
}

TEST_F(ZerodhaCleanup, KiteDisconnectWithNothingStoredRecordsAndClearsTheIntent) {
  CleanupApp app;
  app.sign_in();
  // With no records, keys or listed sessions, the command answers null. It still writes the
  // completion audit line and leaves neither marker nor flag behind.
  EXPECT_EQ(shown(app.call("kite_disconnect")), "answer null");
  EXPECT_EQ(audit_lines("zerodha_disconnect_complete"), 1u);
  EXPECT_FALSE(std::filesystem::exists(zerodha_marker()));
  EXPECT_EQ(key(kFlag), std::nullopt);
  EXPECT_EQ(deletes(), 0u);
}

TEST_F(ZerodhaCleanup, KiteDisconnectNeedsTheAccount) {
  CleanupApp app;
  // The session gate refuses before any cleanup step runs, which the missing marker confirms.
  EXPECT_EQ(shown(app.call("kite_disconnect")), R"(error "Sign in before using the research core.")");
  EXPECT_FALSE(std::filesystem::exists(zerodha_marker()));
}

// One session Kite will not confirm, core stopped: nothing goes, the intent
// stays and guards logins and the core's configuration; the next run resumes.
TEST_F(ZerodhaCleanup, AnUnconfirmedRevocationKeepsEverythingForTheNextRun) {
  CleanupApp app;
  app.sign_in();
  seed();
  // Queues a single failing reply on the Kite DELETE route. Only the first revocation request gets
  // it, so exactly one of the four sessions stays unconfirmed, and the next run gets success.
  stub.push(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token"),
            BrokerStubReply::json(500, {{"status", "error"}}));

  // No core was attached, so only the one Kite failure makes the run incomplete, and core_failed
  // is false.
  EXPECT_EQ(shown(app.call("kite_disconnect")), incomplete(1, false));
  expect_everything_kept();
  expect_bystanders_kept();
  EXPECT_EQ(audit_lines("zerodha_disconnect_complete"), 0u);

  EXPECT_EQ(shown(brokers::check_no_zerodha_cleanup(data_dir())),
            "error Zerodha disconnect is incomplete. Retry Disconnect before connecting again.");
  // While the intent stands, the runtime configuration asks the core to drop both portfolio Kite
  // keys. No "portfolio" set entry may carry them back.
  const auto payload = secrets::build_runtime_config();
  ASSERT_TRUE(payload) << payload.error().display();
  EXPECT_EQ((*payload)["drop"], json({{"portfolio", {"PORTFOLIO_KITE_API_KEY", "PORTFOLIO_KITE_ACCESS_TOKEN"}}}));
  for (const auto& entry : (*payload)["set"]) {
    if (entry["scope"] == "portfolio") {
      EXPECT_FALSE(entry["values"].contains("PORTFOLIO_KITE_API_KEY"));
      EXPECT_FALSE(entry["values"].contains("PORTFOLIO_KITE_ACCESS_TOKEN"));
    }
  }
  const int kept = record(pending).has_value() ? 1 : 0;  // gone once its session was confirmed
  // Three connection records are seeded, yet connections reads 4, so the stored Kite keys add one
  // more. The pending record is counted only under cleanup_records.
  EXPECT_EQ(shown(app.call("broker_credential_status")),
            "answer {\"cleanup_records\":" + std::to_string(kept) + ",\"connections\":4}");

  // The queued failure was already consumed, so this run confirms the remaining sessions and
  // finishes what the first run kept.
  EXPECT_EQ(shown(app.call("kite_disconnect")), "answer null");
  expect_zerodha_gone();
  expect_bystanders_kept();
  EXPECT_EQ(audit_lines("zerodha_disconnect_complete"), 1u);
}

TEST_F(ZerodhaCleanup, ACoreThatWillNotForgetZerodhaGetsEveryFallbackAndTheRunStaysIncomplete) {
  CleanupApp app;
  app.sign_in();
  seed();
  json list = core_list();
  list["ok"] = false;
  // Adds a Zerodha connection that the core lists but no local record holds. With "ok" false,
  // every disconnect the core answers is refused.
  list["connections"].push_back({{"connection_id", "33333333333333333333333333333333"}, {"broker_id", "zerodha"}});
  StandinCore standin(core_answering(list));
  app.use_core(standin);

  // Every Kite session was confirmed, which gives 0 unconfirmed, but the core refused all its
  // disconnects, so the run still reports incomplete.
  EXPECT_EQ(shown(app.call("broker_disconnect", {{"connectionId", kConnA}})), incomplete(0, true));
  std::vector<std::string> sent;
  for (const auto& request : standin.recorded_requests()) {
    const auto head = request["head"].get<std::string>();
    // Cuts the request head at the first space from index 5 onward. That drops the HTTP version
    // after the path whether the method is "GET" (space at 3) or "POST" (space at 4). GET bodies
    // are empty, which leaves the trailing space in the expected text.
    sent.push_back(head.substr(0, head.find(' ', 5)) + " " + request["body"].get<std::string>());
  }
  // After the refused all_zerodha call, the fallback sends one disconnect per listed "zerodha" id,
  // A and the unrecorded 333…3, and then a runtime config drop of the two Kite keys.
  const std::vector<std::string> expected = {
      "GET /portfolio/connections ",  // broker_disconnect's lookup
      "GET /portfolio/connections ",  // the cleanup's inventory
      R"(POST /portfolio/connections/disconnect {"all_zerodha":true})",
      R"(POST /portfolio/connections/disconnect {"connection_id":"0123456789abcdef0123456789abcdef"})",
      R"(POST /portfolio/connections/disconnect {"connection_id":"33333333333333333333333333333333"})",
      R"(POST /runtime/config {"drop":{"portfolio":["PORTFOLIO_KITE_ACCESS_TOKEN","PORTFOLIO_KITE_API_KEY"]}})",
  };
  EXPECT_EQ(sent, expected) << "\"zerodhaKite\" is not disconnected one by one";
  for (const auto& token : {t1, t2, t3, t5}) EXPECT_FALSE(stub.token_live("zerodha", token));
  for (const auto& name : {kConnA, kConnB}) EXPECT_TRUE(record(name));
  EXPECT_EQ(record(pending), std::nullopt) << "its session is confirmed revoked: the record went at once";
  // The core part failed, so the flag and the marker stay, and the next run retries.
  EXPECT_EQ(key(kFlag), "1");
  EXPECT_TRUE(std::filesystem::exists(zerodha_marker()));
}

TEST_F(ZerodhaCleanup, ACoreNotRunningAndNotStoppedStopsAfterTheIntent) {
  CleanupApp app;
  seed();
  // A core state that is neither running nor stopped. The run is called directly, without signing
  // in, to reach the cleanup's own check.
  app.set_core_state("starting");
  EXPECT_EQ(shown(block_on(app.app()->runtime(), brokers::run_broker_cleanup(app.app(), settings()))),
            "error Restart the core, then retry broker cleanup.");
  expect_everything_kept();
  EXPECT_EQ(deletes(), 0u);
  // The intent was recorded before the stop, so logins stay blocked even though nothing was
  // revoked.
  EXPECT_FALSE(brokers::check_no_zerodha_cleanup(data_dir()));
}

TEST_F(ZerodhaCleanup, RevocationsStopAtTheDeadline) {
  CleanupApp app;
  // Three sessions: T1 and T2 in records and T3 in the legacy keys. The replies queued below
  // decide their fate, not whether the tokens are live.
  store_record(kConnA, {{"broker_id", "zerodha"}, {"credentials", kite("K", "T1")}});
  store_record(kConnB, {{"broker_id", "zerodha"}, {"credentials", kite("K", "T2")}});
  store_key("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T3");
  store_key("portfolio/PORTFOLIO_KITE_API_KEY", "K");
  const auto route = broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
  stub.push(route, BrokerStubReply::json(200, {{"status", "success"}, {"data", true}}));
  // The second DELETE never answers. It outlasts the 1500 ms window, so it and the session not yet
  // tried make 2 unconfirmed.
  stub.push(route, BrokerStubReply::hang());
  auto options = settings();
  options.revocation_window = 1500ms;
  EXPECT_EQ(shown(app.cleanup(options)),
            "error Zerodha cleanup is incomplete (2 unconfirmed remote sessions). " + kIncompleteTail);
  EXPECT_EQ(deletes(), 2u) << "none starts after the deadline";
  // Lets the hung reply finish so the stub does not hold a request open past the test.
  stub.release();
}

// Pending records of confirmed sessions go at once, so runs cut short by the
// deadline converge.
TEST_F(ZerodhaCleanup, RunsCutShortByTheDeadlineStillConverge) {
  CleanupApp app;
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    const auto token = live_token();
    names.push_back(brokers::pending_revocation_name("K", token));
    store_record(names.back(), {{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite("K", token)}});
  }
  // The clock moves 200 ms per revocation request; three fit in 600 ms.
  const auto start = std::chrono::steady_clock::now();
  auto options = settings();
  options.revocation_window = 600ms;
  // The clock is driven by the number of DELETEs sent. After 3 requests it reads start + 600 ms,
  // which exhausts the window. The second run starts at 600 ms, and its own window fits the last
  // two.
  options.clock = [this, start] { return start + 200ms * static_cast<int>(deletes()); };

  EXPECT_EQ(shown(app.cleanup(options)),
            "error Zerodha cleanup is incomplete (2 unconfirmed remote sessions). " + kIncompleteTail);
  std::size_t left = 0;
  for (const auto& name : names) left += record(name).has_value();
  EXPECT_EQ(left, 2u);
  // Two sessions are still unconfirmed, so the intent flag stays set between the runs.
  EXPECT_EQ(key(kFlag), "1");

  EXPECT_EQ(shown(app.cleanup(options)), "ok");
  for (const auto& name : names) EXPECT_EQ(record(name), std::nullopt);
  EXPECT_EQ(deletes(), 5u);
  EXPECT_FALSE(std::filesystem::exists(zerodha_marker()));
}

// The pile-up of pending records a Kite connect leaves, about one a day: 400
// of them at 200 ms per revocation. The first run confirms and removes 300 and
// stops at the deadline; the second completes.
TEST_F(ZerodhaCleanup, FourHundredPendingRecordsFinishInTwoRuns) {
  CleanupApp app;
  for (int i = 0; i < 400; ++i) {
    const auto token = live_token();
    store_record(brokers::pending_revocation_name("K", token),
                 {{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite("K", token)}});
  }
  const auto start = std::chrono::steady_clock::now();
  auto options = settings();
  // No window is set, so the default applies. At 200 ms per request the first run stops after 300
  // requests, which is 60 s of clock.
  options.clock = [this, start] { return start + 200ms * static_cast<int>(deletes()); };

  EXPECT_EQ(shown(app.cleanup(options)),
            "error Zerodha cleanup is incomplete (100 unconfirmed remote sessions). " + kIncompleteTail);
  // One listing of the keyring, not 400 lookups.
  const auto pending_left = [] {
    std::size_t n = 0;
    for (const auto& item : raw_list_items()) {
      const auto user = item.attributes.find("user");
      n += user != item.attributes.end() && user->second.starts_with("pending-revocation-");
    }
    return n;
  };
  EXPECT_EQ(pending_left(), 100u);
  EXPECT_EQ(shown(app.cleanup(options)), "ok");
  EXPECT_EQ(pending_left(), 0u);
  // 300 plus 100 requests in total: no session was revoked twice across the two runs.
  EXPECT_EQ(deletes(), 400u);
}

// A session retired while the cleanup runs is not this run's: it stays listed.
TEST_F(ZerodhaCleanup, ASessionListedDuringARunStaysForTheNext) {
  CleanupApp app;
  const auto listed = live_token();
  // "listed" is in the list before the run takes its inventory. "late" is appended at the
  // "inventory" observation point, after that snapshot.
  brokers::unconfirmed_kite_sessions().append_unless_present({"K", listed});
  const auto late = live_token();
  auto options = settings();
  options.observe = [&](std::string_view point) {
    if (point == "inventory") brokers::unconfirmed_kite_sessions().append_unless_present({"K", late});
  };
  EXPECT_EQ(shown(app.cleanup(options)), "ok");
  EXPECT_FALSE(stub.token_live("zerodha", listed));
  EXPECT_TRUE(stub.token_live("zerodha", late));
  // Only the sessions in the run's snapshot are removed from the list, so "late" stays both listed
  // and live.
  EXPECT_EQ(brokers::unconfirmed_kite_sessions().copy(), (std::vector<brokers::HeldKiteToken>{{"K", late}}));

  // A fresh run includes "late" in its inventory, revokes it and leaves the list empty.
  EXPECT_EQ(shown(app.cleanup(settings())), "ok");
  EXPECT_FALSE(stub.token_live("zerodha", late));
  EXPECT_TRUE(brokers::unconfirmed_kite_sessions().copy().empty());
}

TEST_F(ZerodhaCleanup, CredentialStatusCountsConnectionsAndCleanupRecords) {
  CleanupApp app;
  app.sign_in();
  store_record(kConnA, {{"broker_id", "zerodha"}});
  store_record(kConnU, {{"broker_id", "upstox"}});
  // The pending-named record carries no cleanup_only field. It is still one of the entries the two
  // counts are taken over.
  store_record(brokers::pending_revocation_name("K", "T"), {{"broker_id", "zerodha"}});
  store_record("not-a-connection", {{"broker_id", "zerodha"}});
  store_key("portfolio/ZERODHA_KITE_API_SECRET", "S");
  EXPECT_EQ(shown(app.call("broker_credential_status")), R"(answer {"cleanup_records":1,"connections":3})");
}

TEST_F(ZerodhaCleanup, AMarkerPathThatIsADirectoryIsAnError) {
  CleanupApp app;
  // Creates a directory where the marker file belongs. The login check and the runtime
  // configuration then both fail with the same text.
  std::filesystem::create_directories(zerodha_marker());
  const std::string text = "Account cleanup marker is not a regular file.";
  EXPECT_EQ(shown(brokers::check_no_zerodha_cleanup(data_dir())), "error " + text);
  const auto payload = secrets::build_runtime_config();
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().display(), text);
  // Removes the empty directory so later tests see no marker.
  std::filesystem::remove(zerodha_marker());
}

}  // namespace
}  // namespace corvane::test
