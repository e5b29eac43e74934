// The Kite connect step against the real keyring, the brokers' stand-in as
// Kite and the real stand-in core: what a connect stores and posts, every
// refusal before the save (nothing stored, the new token revoked), and the
// failure path after it (entries put back, the core told to forget the token
// or stopped, the token revoked).
#include "brokers/attempt_registry.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/kite_session_clock.hpp"
#include "kite_harness.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "support/vault_faulting_backend.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// The stand-in core's canned sync, in the order it writes it (name order).
const nlohmann::ordered_json kCannedSync = {
    {"added", 0}, {"detail", "Zerodha holdings are up to date."}, {"ok", true}, {"updated", 3}};
// The configuration posted to make the core forget the session: a drop list naming the
// access-token entry in the portfolio section.
const json kDrop = {{"drop", {{"portfolio", {"PORTFOLIO_KITE_ACCESS_TOKEN"}}}}};

class KiteConnect : public KiteTest {
 protected:
  // Registers an attempt under a new id each call, counting up from a static start so ids never
  // repeat within the test process; a refused registration throws and fails the test.
  brokers::BrokerAttempt attempt() {
    auto registered = brokers::register_broker_attempt(++next_id);
    if (!registered) throw std::runtime_error(registered.error());
    return std::move(*registered);
  }
  // Snapshots the host's account generation and broker epoch when built, so a change between
  // building and connecting is detected; the expected account defaults to AB1234, the account the
  // refusal texts say the login returned.
  brokers::KiteConnectRequest request(const brokers::BrokerAttempt& a, const std::string& token,
                                      std::optional<std::string> expected = "AB1234") const {
    return {app->app(), &a, "K", std::nullopt, token, "AB1234", std::move(expected),
            app->host().account_generation.load(), app->host().broker_epoch.load()};
  }
  // Runs the connect to completion and renders it as "answer" with the connected JSON or "error"
  // with the message, so results compare as plain text.
  std::string connect(brokers::KiteConnectRequest r) const {
    auto outcome = block_on(app->app()->runtime(), brokers::kite_connect(std::move(r)));
    return outcome ? "answer " + brokers::kite_connected_json(*outcome).dump() : "error " + outcome.error();
  }
  // Members in their written order, the core's sync passed on as it wrote it.
  static std::string answer(const nlohmann::ordered_json& sync, const std::string& expires = "Sat 06:00 IST") {
    return "answer " +
           nlohmann::ordered_json{{"user_id", "AB1234"}, {"expires_display", expires}, {"sync", sync}}.dump();
  }
  // Static, so ids keep rising across every test in the fixture.
  static inline std::uint64_t next_id = 9'000'000;
};

TEST_F(KiteConnect, AFirstConnectStoresTheSessionPinsTheAccountAndHydratesTheCore) {
  StandinCore core(with_scenario({{"default", {{"record", true}}}}));
  app->use_core(core);
  // A blank stored pin counts as no pin, so the trimmed expected id decides the account and is
  // written as the new pin.
  store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", "   ");  // blank: no pin
  const auto token = live_token();
  const auto a = attempt();
  auto r = request(a, token, " AB1234 ");
  r.api_secret = "S";
  EXPECT_EQ(connect(std::move(r)), answer(kCannedSync));
  EXPECT_EQ(kite_entries(), (std::map<std::string, std::string>{{"PORTFOLIO_KITE_API_KEY", "K"},
                                                                {"ZERODHA_KITE_API_SECRET", "S"},
                                                                {"PORTFOLIO_KITE_ACCESS_TOKEN", token},
                                                                {"ZERODHA_KITE_ISSUED_AT", "1800000000"},
                                                                {"ZERODHA_KITE_PINNED_USER_ID", "AB1234"}}));
  EXPECT_EQ(audit_lines("kite_login"), 1u);
  const auto posted = posted_configs(core);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(portfolio_values(posted[0]).value("PORTFOLIO_KITE_ACCESS_TOKEN", ""), token);
  EXPECT_EQ(portfolio_values(posted[0]).value("PORTFOLIO_KITE_API_KEY", ""), "K");
  // One profile check and no token deletion: the connect verified the account and revoked nothing.
  EXPECT_EQ(profile_checks(), 1u);
  EXPECT_EQ(deletes(), 0u);
  EXPECT_TRUE(stub.token_live("zerodha", token));
  EXPECT_EQ(app->host().hydrated.load(), true);
}

TEST_F(KiteConnect, AReconnectKeepsThePinAndHoldsTheReplacedTokenForTheCleanup) {
  const auto t0 = seed_session();
  const auto t1 = live_token();
  const auto a = attempt();
  // A clock before 1970 stores an empty issue time and moves the displayed expiry to Thu; with no
  // core in use the sync reports credentials saved only.
  settings().clock = [] { return std::int64_t{-5}; };  // before 1970
  EXPECT_EQ(connect(request(a, t1, "ZZ9")),
            answer({{"ok", false}, {"detail", "Credentials saved. Start the local core to sync holdings."}},
                   "Thu 06:00 IST"));
  EXPECT_EQ(kite_entries(), (std::map<std::string, std::string>{{"PORTFOLIO_KITE_API_KEY", "K"},
                                                                {"ZERODHA_KITE_API_SECRET", "S"},
                                                                {"PORTFOLIO_KITE_ACCESS_TOKEN", t1},
                                                                {"ZERODHA_KITE_ISSUED_AT", ""},
                                                                {"ZERODHA_KITE_PINNED_USER_ID", "AB1234"}}));
  // Not revoked at connect: it stays for the next Disconnect.
  EXPECT_TRUE(stub.token_live("zerodha", t0));
  // The replaced token is kept in a pending-revocation record keyed by the API key and that token.
  const auto held = record(brokers::pending_revocation_name("K", t0));
  ASSERT_TRUE(held);
  EXPECT_EQ(json::parse(*held)["credentials"], json({{"access_token", t0}, {"api_key", "K"}}));
}

// Every refusal before the save: the answer, nothing of the session written,
// the new token revoked at Kite.
TEST_F(KiteConnect, RefusalsBeforeTheSaveStoreNothingAndRevokeTheNewToken) {
  const auto profile = broker_route(BrokerRole::KiteApi, "GET", "/user/profile");
  const json other = {{"status", "success"}, {"data", {{"user_id", "OTHER1"}}}};
  struct Case {
    const char* name;
    std::function<void(brokers::KiteConnectRequest&, const brokers::BrokerAttempt&)> arrange;
    std::string answer;
    // Only the pin-mismatch cases write an audit line, so the default count is zero.
    std::size_t mismatches = 0;
  };
  const std::vector<Case> cases = {
      {"another pinned account",
       [](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         // The padded pin is trimmed before comparison, as "expected ZZ9" in the answer shows.
         store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", " ZZ9 ");
       },
       "error This login returned Zerodha account AB1234, but this computer expected ZZ9. The token was discarded and "
       "nothing was saved. If you meant to switch accounts, disconnect Zerodha Kite in Settings \u203a Connections "
       "first.",
       1},
      {"another expected account",
       [](brokers::KiteConnectRequest& r, const brokers::BrokerAttempt&) { r.expected_user_id = "XY1"; },
       "error This login returned Zerodha account AB1234, but this computer expected XY1. The token was discarded and "
       "nothing was saved. If you meant to switch accounts, disconnect Zerodha Kite in Settings \u203a Connections "
       "first.",
       1},
      {"no pin, no expected id",
       [](brokers::KiteConnectRequest& r, const brokers::BrokerAttempt&) { r.expected_user_id.reset(); },
       "error An expected Zerodha account ID is required."},
      {"account generation moved",
       [this](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         // Moved after the request captured its snapshot, so the connect sees a stale generation.
         app->host().account_generation.fetch_add(1);
       },
       "error Account changed. Connect again."},
      {"broker epoch moved",
       [](brokers::KiteConnectRequest& r, const brokers::BrokerAttempt&) { r.broker_epoch += 1; },
       "error Account changed. Connect again."},
      {"attempt cancelled",
       [](brokers::KiteConnectRequest&, const brokers::BrokerAttempt& a) {
         (void)brokers::broker_attempt_registry().cancel(a.request_id());
       },
       "error Account changed. Connect again."},
      {"second profile check names another account",
       [&](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         stub.push(profile, BrokerStubReply::json(200, other));
       },
       "error Kite verification returned a different account."},
      {"second profile check refused",
       [&](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         stub.push(profile, BrokerStubReply::json(403, {{"status", "error"}}));
       },
       "error Kite rejected today's session during verification."},
      {"a stored token without a key",
       [](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         store_key("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T-orphan");
       },
       "error A held Zerodha token has no API key."},
      {"signed out",
       [this](brokers::KiteConnectRequest&, const brokers::BrokerAttempt&) {
         app->host().signed_out.store(true);
       },
       "error Sign in before using the research core."},
  };
  // Each case starts clean: empty keyring, a new secret-service connection, no audit log, signed
  // in and not signed out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    std::filesystem::remove(data_dir() / "logs" / "audit.log");
    app->sign_in();
    app->host().signed_out.store(false);
    const auto token = live_token();
    const auto a = attempt();
    auto r = request(a, token);
    c.arrange(r, a);
    // Taken after arrange, so a case that seeds an entry expects that entry unchanged rather than
    // removed.
    const auto before = kite_entries();
    EXPECT_EQ(connect(std::move(r)), c.answer);
    EXPECT_EQ(kite_entries(), before);
    EXPECT_FALSE(stub.token_live("zerodha", token)) << "the new token was not revoked";
    EXPECT_EQ(audit_lines("kite_pin_mismatch"), c.mismatches);
    EXPECT_EQ(audit_lines("kite_login"), 0u);
  }
}

// A refusal whose revocation Kite does not confirm keeps the new token for
// the cleanup and says so.
TEST_F(KiteConnect, AnUnconfirmedRevocationKeepsTheNewTokenForTheCleanup) {
  const auto token = live_token();
  const auto a = attempt();
  // A failing DELETE means the revocation is not confirmed by the broker.
  stub.push(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token"), BrokerStubReply::json(500, {{"status", "error"}}));
  // Without an expected id the connect refuses before saving, then the failed revocation is added
  // to the same message.
  EXPECT_EQ(connect(request(a, token, std::nullopt)),
            "error An expected Zerodha account ID is required. Zerodha did not confirm revocation. The token is "
            "stored only for cleanup; use Disconnect to retry.");
  const auto held = record(brokers::pending_revocation_name("K", token));
  ASSERT_TRUE(held);
  EXPECT_EQ(json::parse(*held)["credentials"], json({{"access_token", token}, {"api_key", "K"}}));
  // The session entries stay empty: the new token lives only in its cleanup record.
  EXPECT_TRUE(kite_entries().empty());
}

// A cancel just before the save (which then refuses), after it or after the
// post: the entries end as the seed had them, a connected core is told to drop
// the token and takes the vault's configuration again, the token is revoked.
TEST_F(KiteConnect, ACancelAroundTheSaveLeavesTheSeedAndTheCoreForgetsTheToken) {
  // The connect reports each step name to the observe hook; each pass cancels the attempt when its
  // chosen step is reported.
  for (const std::string step : {"saving", "saved", "posted"}) {
    SCOPED_TRACE(step);
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    app->sign_in();
    StandinCore core(with_scenario({{"default", {{"record", true}}}}));
    app->use_core(core);
    const auto t0 = seed_session();
    const auto before = kite_entries();
    const auto t1 = live_token();
    const auto a = attempt();
    settings().observe = [&](std::string_view seen) {
      if (seen == step) (void)brokers::broker_attempt_registry().cancel(a.request_id());
    };
    EXPECT_EQ(connect(request(a, t1)), "error Broker login was cancelled.");
    settings().observe = nullptr;
    EXPECT_EQ(kite_entries(), before);
    const auto posted = posted_configs(core);
    // A cancel at "posted" follows the connect's own post, making three posts; otherwise two, the
    // drop then the vault's configuration restoring t0.
    ASSERT_EQ(posted.size(), step == "posted" ? 3u : 2u);
    EXPECT_EQ(posted[posted.size() - 2], kDrop);
    EXPECT_EQ(portfolio_values(posted.back()).value("PORTFOLIO_KITE_ACCESS_TOKEN", ""), t0);
    EXPECT_FALSE(stub.token_live("zerodha", t1));
    EXPECT_TRUE(stub.token_live("zerodha", t0));
    // The core took the drop, so no stop or reset was needed.
    EXPECT_TRUE(control->calls.empty());
    EXPECT_TRUE(app->host().hydrated.load());
    EXPECT_EQ(audit_lines("kite_login"), 0u);
  }
}

// A core that takes no configuration cannot be made to forget the token: it
// is stopped within 20 s and its supervisor reset; a failed stop joins the answer.
TEST_F(KiteConnect, ACoreThatWillNotForgetTheTokenIsStopped) {
  struct Case {
    std::optional<std::string> stop_failure;
    std::string answer;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "error runtime config rejected (HTTP 500)", {"cancel", "stop 20", "reset"}},
      {"core did not stop within 20000 ms (state: ready)",
       "error runtime config rejected (HTTP 500) Core cleanup also needs retry: core did not stop within 20000 ms "
       "(state: ready)",
       {"cancel", "stop 20"}},
  };
  for (const auto& c : cases) {
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    app->sign_in();
    control->calls.clear();
    control->stop_failure = c.stop_failure;
    // The core answers 500 to every configuration post, so the drop fails and the host falls back
    // to cancel, stop within 20 s and reset; when the stop fails there is no reset and its message
    // joins the answer.
    StandinCore core(with_scenario({{"default", {{"record", true}, {"raw_reply", http_reply(500, "{}")}}}}));
    app->use_core(core);
    seed_session();
    const auto before = kite_entries();
    const auto t1 = live_token();
    const auto a = attempt();
    EXPECT_EQ(connect(request(a, t1)), c.answer);
    EXPECT_EQ(kite_entries(), before);
    EXPECT_EQ(control->calls, c.calls);
    // A stopped core is no longer marked hydrated.
    EXPECT_FALSE(app->host().hydrated.load());
    EXPECT_FALSE(stub.token_live("zerodha", t1));
  }
}

TEST_F(KiteConnect, ARollbackThatFailsIsNamedInTheAnswer) {
  seed_session();
  const auto t1 = live_token();
  const auto a = attempt();
  std::shared_ptr<secrets::VaultBackend> previous;
  // At the "saved" step the attempt is cancelled and the vault backend is swapped for a
  // FaultingBackend with one Fail rule, so the rollback that follows cannot write.
  settings().observe = [&](std::string_view seen) {
    if (seen != "saved") return;
    (void)brokers::broker_attempt_registry().cancel(a.request_id());
    FaultingBackend::Options options;
    options.rules.push_back({0, FaultMode::Fail, true});
    previous = secrets::replace_vault_backend(std::make_shared<FaultingBackend>(secrets::make_keyring_backend(), options));
  };
  const auto got = connect(request(a, t1));
  // The backend is put back before any check, so a failing expectation cannot leave the faulting
  // one installed for later tests.
  secrets::replace_vault_backend(previous);
  EXPECT_EQ(got, "error Broker login was cancelled. Kite login could not be rolled back (" +
                     std::string(secrets::kRecoveryRefusedText) + "); unlock credential recovery before reconnecting.");
  EXPECT_FALSE(stub.token_live("zerodha", t1));
}

}  // namespace
}  // namespace corvane::test
