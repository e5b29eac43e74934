// The pieces of a Kite connect that decide on their own: which account a
// login must end in, the pin rule, the profile check against the brokers'
// stand-in with its limits, and the Kite save's snapshot, rollback and held
// previous token over an in-memory vault.
#include <gtest/gtest.h>

#include <set>

#include "broker_stub.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/kite_account.hpp"
#include "brokers/kite_profile.hpp"
#include "brokers/kite_vault.hpp"
#include "secrets/memory_vault.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::BrokerRole;
using test::BrokerStubReply;

// Renders an outcome as "error <message>", "ok" for a void value, or "ok <value>". Unlike the
// dispatcher's answers, the message is not quoted.
template <class Outcome>
std::string shown(const Outcome& outcome) {
  if (!outcome) return "error " + outcome.error();
  // if constexpr keeps the "ok " + *outcome branch from being compiled for expected<void>, where
  // *outcome yields void.
  if constexpr (std::is_void_v<typename Outcome::value_type>) {
    return "ok";
  } else {
    return "ok " + *outcome;
  }
}

TEST(KiteAccount, TheStoredPinWinsAndTheCandidateMustBeAnAccountId) {
  struct Case {
    const char* name;
    std::optional<std::string> pin;
    std::optional<std::string> expected;
    std::string answer;
  };
  // 81 bytes is one past the length the "80 bytes" case accepts.
  const std::string too_long(81, 'A');
  // Trimming removes a tab, U+00A0 and U+3000 as well as plain spaces. A pin that is not blank
  // overrides the expected id and is checked by the same rules. Accepted ids use letters, digits,
  // underscore and hyphen, while a point, an inner space or a slash is refused.
  const std::vector<Case> cases = {
      {"no pin, no expected id", std::nullopt, std::nullopt,
       "error Enter the expected Zerodha account ID before connecting."},
      {"no pin, expected id of blanks", std::nullopt, " \t\u00a0", "error Enter the expected Zerodha account ID before connecting."},
      {"expected id trimmed", std::nullopt, "  AB1234\u3000", "ok AB1234"},
      {"a pin of blanks counts as none", "   ", "AB1234", "ok AB1234"},
      {"a pin of blanks and no expected id", "   ", std::nullopt,
       "error Enter the expected Zerodha account ID before connecting."},
      {"the pin wins", " ZX9 ", "AB1234", "ok ZX9"},
      {"80 bytes", std::nullopt, std::string(80, 'a'), "ok " + std::string(80, 'a')},
      {"81 bytes", std::nullopt, too_long, "error Enter a valid Zerodha account ID."},
      {"a point", std::nullopt, "AB.1234", "error Enter a valid Zerodha account ID."},
      {"an inner space", std::nullopt, "AB 1234", "error Enter a valid Zerodha account ID."},
      {"underscore and hyphen", std::nullopt, "a_b-C9", "ok a_b-C9"},
      {"a bad stored pin is refused too", "AB/1234", "AB1234", "error Enter a valid Zerodha account ID."},
  };
  for (const auto& c : cases) {
    test::MemoryVault vault;
    if (c.pin) vault.put("portfolio/ZERODHA_KITE_PINNED_USER_ID", *c.pin);
    // The resolver takes no vault argument, yet the pin put into this case's vault decides the
    // "pin wins" cases.
    EXPECT_EQ(shown(resolve_expected_kite_account(c.expected)), c.answer) << c.name;
  }
  test::MemoryVault locked;
  locked.memory().set_locked(true);
  // Even a valid expected id fails when the vault is locked. Only failure is checked, not the
  // message.
  EXPECT_FALSE(resolve_expected_kite_account(std::string("AB1234"))) << "a locked vault is an error";
}

TEST(KiteAccount, PinCheckComparesTrimmedPinOrExpectedIdByteForByte) {
  using V = KitePinCheck::Verdict;
  struct Case {
    std::optional<std::string> pin, expected;
    std::string user;
    V verdict;
    bool pin_now;
    std::string wanted;
  };
  // The pin and expected id are trimmed, then compared byte for byte. For example, " AB1234 " with
  // "ZZ" and user AB1234 gives Match, because a stored pin makes the expected id irrelevant.
  // pin_now is true only when no usable pin exists and the expected id matched. On Mismatch,
  // expected reports the trimmed value that was compared. AB1234 against AB12345 shows there is no
  // prefix match.
  const std::vector<Case> cases = {
      {"AB1234", std::nullopt, "AB1234", V::Match, false, ""},
      {" AB1234 ", "ZZ", "AB1234", V::Match, false, ""},
      {"AB1234", "ab1234", "ab1234", V::Mismatch, false, "AB1234"},
      {std::nullopt, " AB1234 ", "AB1234", V::Match, true, ""},
      {"  ", "AB1234", "AB1234", V::Match, true, ""},
      {std::nullopt, "AB1234", "AB12345", V::Mismatch, false, "AB1234"},
      {std::nullopt, std::nullopt, "AB1234", V::NothingToCompare, false, ""},
      {"", " ", "AB1234", V::NothingToCompare, false, ""},
  };
  for (const auto& c : cases) {
    const auto got = check_kite_pin(c.pin, c.expected, c.user);
    EXPECT_EQ(got.verdict, c.verdict) << c.pin.value_or("(none)") << " / " << c.expected.value_or("(none)");
    EXPECT_EQ(got.pin_now, c.pin_now);
    EXPECT_EQ(got.expected, c.wanted);
  }
}

class KiteProfile : public ::testing::Test {
 protected:
  void SetUp() override { stub.register_app({"zerodha", "K", "S", "AB1234", ""}); }
  std::string verify(const std::string& key, const std::string& token) {
    // Runs the check to completion on the runtime, with a 5-second limit for each Kite call.
    return shown(block_on(runtime, verify_kite_session(runtime, key, token, KiteApi{stub.base(BrokerRole::KiteApi), 5s})));
  }
  AsyncRuntime runtime{2, 4};
  test::BrokerStub stub;
  const std::string route = test::broker_route(BrokerRole::KiteApi, "GET", "/user/profile");
};

TEST_F(KiteProfile, ALiveSessionNamesItsAccountWithTheExactRequest) {
  const auto token = stub.issue_token("zerodha", "K");
  EXPECT_EQ(verify("K", token), "ok AB1234");
  const auto sent = stub.requests_to(route);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/user/profile");
  EXPECT_EQ(sent[0].header("X-Kite-Version"), "3");
  EXPECT_EQ(sent[0].header("Authorization"), "token K:" + token);
  // An unknown token gets the same rejection text as the 403 case below.
  EXPECT_EQ(verify("K", "not-a-token"), "error Kite rejected today's session during verification.");
}

TEST_F(KiteProfile, RepliesAreJudgedByStatusSizeAndIdentity) {
  const json ok = {{"status", "success"}, {"data", {{"user_id", "AB1234"}}}};
  const std::string invalid = "error Invalid Kite verification response.";
  const std::string unconfirmed = "error Kite did not confirm the account identity.";
  struct Case {
    const char* name;
    BrokerStubReply reply;
    std::string answer;
  };
  // The body limit is 65536 bytes inclusive. Redirects count as rejection because they are not
  // followed. A reply must be a JSON object with status "success" and a string user_id of 1 to 80
  // bytes, free of tab and C1 controls. The id is returned untrimmed.
  const std::vector<Case> cases = {
      {"65536 bytes", BrokerStubReply::padded_json(200, ok, 65536), "ok AB1234"},
      {"65537 bytes", BrokerStubReply::padded_json(200, ok, 65537), invalid},
      {"403", BrokerStubReply::json(403, ok), "error Kite rejected today's session during verification."},
      {"302 not followed", BrokerStubReply::trap_redirect(), "error Kite rejected today's session during verification."},
      {"not JSON", BrokerStubReply::raw(200, "<html>"), invalid},
      {"not an object", BrokerStubReply::json(200, json::array({ok})), unconfirmed},
      {"status error", BrokerStubReply::json(200, {{"status", "error"}, {"data", {{"user_id", "AB1234"}}}}), unconfirmed},
      {"80-byte id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", std::string(80, 'x')}}}}),
       "ok " + std::string(80, 'x')},
      {"81-byte id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", std::string(81, 'x')}}}}),
       unconfirmed},
      {"empty id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", ""}}}}), unconfirmed},
      {"tab in id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", "AB\t1"}}}}), unconfirmed},
      {"C1 control in id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", "AB\u00851"}}}}),
       unconfirmed},
      {"id not trimmed", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", " AB1234 "}}}}),
       "ok  AB1234 "},
      {"numeric id", BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", 1234}}}}), unconfirmed},
      {"cut short", BrokerStubReply::head_then_stall(200, 100), "error Could not read Kite verification."},
  };
  for (const auto& c : cases) {
    stub.push(route, c.reply);
    // The stalled reply gets a 300ms limit instead of 5s, so the client's own limit ends the read.
    if (c.reply.action == BrokerStubReply::Action::HeadThenStall) {
      // The stall ends when released; the client's own limit ends it first.
      const auto got = shown(block_on(runtime, verify_kite_session(runtime, "K", "t",
                                                                   KiteApi{stub.base(BrokerRole::KiteApi), 300ms})));
      EXPECT_EQ(got, c.answer) << c.name;
      // Releasing the stall before the next push keeps the stalled reply from holding up later
      // cases.
      stub.release();
      continue;
    }
    EXPECT_EQ(verify("K", "t"), c.answer) << c.name;
  }
}

TEST_F(KiteProfile, AnUnreachableKiteOrAnUnsendableTokenIsNamed) {
  const std::string origin = stub.base(BrokerRole::KiteApi);
  stub.stop();
  const auto unreachable = shown(block_on(runtime, verify_kite_session(runtime, "K", "t", KiteApi{origin, 2s})));
  EXPECT_TRUE(unreachable.starts_with("error Could not reach Kite: ")) << unreachable;
  // A CR/LF in the token makes the header unsendable, and this is reported under the same "Could
  // not reach Kite" prefix.
  EXPECT_EQ(shown(block_on(runtime, verify_kite_session(runtime, "K", "t\r\nX: y", KiteApi{origin, 2s}))),
            "error Could not reach Kite: invalid request header value");
}

// The Kite save over an in-memory vault.
class KiteVault : public ::testing::Test {
 protected:
  // Each call registers a fresh id, so no attempt starts out cancelled or already running.
  BrokerAttempt attempt() { return *broker_attempt_registry().register_attempt(++next_id); }
  static std::vector<KiteEntry> session(const std::string& token) {
    return {{"PORTFOLIO_KITE_API_KEY", "K"}, {"PORTFOLIO_KITE_ACCESS_TOKEN", token}, {"ZERODHA_KITE_ISSUED_AT", "1800000000"},
            {"ZERODHA_KITE_PINNED_USER_ID", "AB1234"}};
  }
  static inline std::uint64_t next_id = 7'000'000;
};

TEST_F(KiteVault, TheSaveRecordsWhatItReplacedAndTheRollbackPutsItBack) {
  test::MemoryVault vault;
  vault.put("portfolio/PORTFOLIO_KITE_API_KEY", "K");
  vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0");
  vault.put("portfolio/ZERODHA_KITE_API_SECRET", "S");
  const auto a = attempt();
  bool prompted = false;
  const auto snapshot = save_kite_session(broker_attempt_registry(), a, session("T1"), [&] { prompted = true; });
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_TRUE(prompted);
  // The snapshot keeps each replaced entry's previous value, with nullopt for entries that did not
  // exist. The save's callback was called.
  EXPECT_EQ(*snapshot, (KiteSnapshot{{"portfolio/PORTFOLIO_KITE_API_KEY", "K"},
                                     {"portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0"},
                                     {"portfolio/ZERODHA_KITE_ISSUED_AT", std::nullopt},
                                     {"portfolio/ZERODHA_KITE_PINNED_USER_ID", std::nullopt}}));
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), "T1");
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_PINNED_USER_ID"), "AB1234");
  // Rollback writes back the old values and removes the entries the snapshot lists as absent.
  ASSERT_TRUE(rollback_kite_keys(*snapshot));
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), "T0");
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_API_KEY"), "K");
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_ISSUED_AT"), std::nullopt);
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_PINNED_USER_ID"), std::nullopt);
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_API_SECRET"), "S");
}

TEST_F(KiteVault, ACancelledAttemptSavesNothingButTheRollbackStillRuns) {
  test::MemoryVault vault;
  vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0");
  const auto a = attempt();
  ASSERT_TRUE(broker_attempt_registry().cancel(a.request_id()));
  const auto saved = save_kite_session(broker_attempt_registry(), a, session("T1"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Broker login was cancelled.");
  // A cancelled attempt blocks both kinds of save with the same message, and the vault is left
  // untouched.
  EXPECT_EQ(shown(save_kite_app_keys(broker_attempt_registry(), a, "K2", std::nullopt)),
            "error Broker login was cancelled.");
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), "T0");
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_API_KEY"), std::nullopt);
  // Rollback does not depend on the attempt: an entry named as absent is deleted even though T0
  // was stored.
  ASSERT_TRUE(rollback_kite_keys({{"portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", std::nullopt}}));
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), std::nullopt);
}

// One store call fails, each in turn: the save either completes or leaves
// every entry as it was, with no journal behind.
TEST_F(KiteVault, AFailingStoreCallLeavesTheOldSessionOrTheNewOne) {
  std::set<std::string> texts;
  // Each run makes only the n-th store call fail. Where the save still succeeds, the new session
  // must be complete.
  for (std::size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    test::MemoryVault vault(test::faults({{n, test::FaultMode::Fail}}));
    vault.put("portfolio/PORTFOLIO_KITE_API_KEY", "K");
    vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0");
    const auto a = attempt();
    const auto saved = save_kite_session(broker_attempt_registry(), a, session("T1"));
    // fresh selects a whole set of expected values, so a mix of old and new entries fails the
    // checks below.
    const bool fresh = saved.has_value();
    if (!saved) texts.insert(saved.error());
    EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_API_KEY"), "K");
    EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), fresh ? "T1" : "T0");
    EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_ISSUED_AT"), fresh ? std::optional<std::string>("1800000000") : std::nullopt);
    EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_PINNED_USER_ID"), fresh ? std::optional<std::string>("AB1234") : std::nullopt);
    // No credential-transaction journal may remain, whether the save succeeded or was restored.
    EXPECT_EQ(vault.value("host/credential-transaction-v1"), std::nullopt);
  }
  // Across the 40 runs both restore messages must appear, showing that the write-failure and
  // commit-failure paths were each taken.
  EXPECT_TRUE(texts.contains("Credential save failed; the previous configuration was restored."));
  EXPECT_TRUE(texts.contains("Credential save could not commit; the previous configuration was restored."));
}

TEST_F(KiteVault, AppKeysChangeOnlyKeyAndTypedSecret) {
  test::MemoryVault vault;
  vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0");
  vault.put("portfolio/ZERODHA_KITE_API_SECRET", "S0");
  const auto a = attempt();
  // Without a typed secret only the key changes. The stored secret S0 and the token T0 stay as
  // they were.
  ASSERT_TRUE(save_kite_app_keys(broker_attempt_registry(), a, "K1", std::nullopt));
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_API_KEY"), "K1");
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_API_SECRET"), "S0");
  ASSERT_TRUE(save_kite_app_keys(broker_attempt_registry(), a, "K2", std::string("S2")));
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_API_KEY"), "K2");
  EXPECT_EQ(vault.value("portfolio/ZERODHA_KITE_API_SECRET"), "S2");
  EXPECT_EQ(vault.value("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), "T0");
}

TEST_F(KiteVault, APreviousTokenIsHeldForTheCleanupUnlessItIsTheNewOne) {
  test::MemoryVault vault;
  const auto record = [&](const std::string& key, const std::string& token) {
    // Reads the pending-revocation item that hold_previous_kite_token writes, named from the key
    // and token pair.
    return vault.memory().value_of({"Corvane Broker Connections", pending_revocation_name(key, token)});
  };
  EXPECT_EQ(shown(hold_previous_kite_token("T1")), "ok");  // nothing stored
  vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T0");
  EXPECT_EQ(shown(hold_previous_kite_token("T0")), "ok");  // the same token
  EXPECT_EQ(record("K", "T0"), std::nullopt);
  // A stored token with no stored key cannot be held, because the record needs the key.
  EXPECT_EQ(shown(hold_previous_kite_token("T1")), "error A held Zerodha token has no API key.");
  vault.put("portfolio/PORTFOLIO_KITE_API_KEY", "K");
  EXPECT_EQ(shown(hold_previous_kite_token("T1")), "ok");
  const auto held = record("K", "T0");
  ASSERT_TRUE(held);
  EXPECT_EQ(json::parse(*held),
            json({{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", {{"access_token", "T0"}, {"api_key", "K"}}}}));
}

}  // namespace
}  // namespace corvane::brokers
