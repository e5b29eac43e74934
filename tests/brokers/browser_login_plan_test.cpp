// The loopback half of a broker browser login without sockets: plans,
// developer-app fields, authorization addresses, the callback request rules,
// and the broker origins of the acceptance mode.
#include <gtest/gtest.h>

#include "brokers/broker_endpoints.hpp"
#include "brokers/browser_login_plan.hpp"
#include "support/nul_json_texts.hpp"

namespace corvane::brokers {
namespace {

// A 64-character lowercase hex state, the same shape the plan test below requires of generated
// states, so the hand-built plans look like real ones.
const std::string kState = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The default ports are 5310, 5311 and 5312 for zerodha, upstox and fyers. An explicit
// CallbackPorts replaces them, so fyers takes its third field and gets port 3. Broker names match
// case-sensitively, so "Zerodha" is refused just like "angel". Two calls for the same broker give
// different states.
TEST(BrowserLoginPlans, PerBrokerPortsPathsAndFreshStates) {
  const auto kite = browser_login_plan("zerodha").value();
  EXPECT_EQ(kite.redirect_uri, "http://127.0.0.1:5310/kite");
  EXPECT_EQ(kite.port, 5310);
  EXPECT_EQ(browser_login_plan("upstox")->redirect_uri, "http://127.0.0.1:5311/broker/upstox");
  EXPECT_EQ(browser_login_plan("fyers")->redirect_uri, "http://127.0.0.1:5312/broker/fyers");
  EXPECT_EQ(browser_login_plan("fyers", CallbackPorts{1, 2, 3})->redirect_uri, "http://127.0.0.1:3/broker/fyers");
  EXPECT_EQ(browser_login_plan("angel").error(), "This broker does not have a qualified browser flow.");
  EXPECT_EQ(browser_login_plan("Zerodha").error(), "This broker does not have a qualified browser flow.");
  // ASSERT rather than EXPECT, so the hex check below only runs on a state of the right length.
  ASSERT_EQ(kite.state.size(), 64u);
  EXPECT_EQ(kite.state.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(kite.state, browser_login_plan("zerodha")->state);
}

// Each row pairs the credential JSON with the exact result of required_app_field for "api_key".
TEST(DeveloperAppFields, Table) {
  const std::string incomplete = "Developer app credentials are incomplete.";
  const std::string invalid = "Invalid developer app field.";
  struct Row {
    nlohmann::json credentials;
    std::expected<std::string, std::string> expected;
  };
  // A value of 16384 bytes passes and one of 16385 is refused. A non-object, a missing key or a
  // non-string value gives the "incomplete" text. An empty string or a tab, DEL or U+0085 control
  // gives the "invalid" text. U+00A0 and é pass, so the check rejects control characters, not
  // everything outside ASCII.
  const std::vector<Row> rows = {
      {{{"api_key", "K1"}}, "K1"},
      {{{"api_key", std::string(16384, 'k')}}, std::string(16384, 'k')},
      {{{"api_key", "k é"}}, "k é"},
      {nlohmann::json::array(), std::unexpected(incomplete)},
      {{{"api_secret", "S"}}, std::unexpected(incomplete)},
      {{{"api_key", 12}}, std::unexpected(incomplete)},
      {{{"api_key", ""}}, std::unexpected(invalid)},
      {{{"api_key", std::string(16385, 'k')}}, std::unexpected(invalid)},
      {{{"api_key", "a\tb"}}, std::unexpected(invalid)},
      {{{"api_key", "a\x7f"}}, std::unexpected(invalid)},
      {{{"api_key", "a\u0085"}}, std::unexpected(invalid)},
      {{{"api_key", "a\u00a0"}}, "a\u00a0"},
  };
  // Streaming the credentials names the failing row in the test output.
  for (const auto& row : rows) EXPECT_EQ(required_app_field(row.credentials, "api_key"), row.expected) << row.credentials;
}

// The key holds +, /, =, a space and é. The encoded form shows the query encoding: + becomes %2B,
// / becomes %2F, = becomes %3D, the space becomes +, and é becomes its UTF-8 bytes %C3%A9.
TEST(AuthorizationAddresses, ExactForTheThreeBrokers) {
  const auto origins = built_in_broker_origins();
  const std::string key = "a+b/c= é";
  const std::string encoded = "a%2Bb%2Fc%3D+%C3%A9";
  // Kite goes to the login origin with v=3. Its state travels inside redirect_params as an encoded
  // "state=" pair.
  const BrowserLoginPlan kite{"zerodha", kState, "http://127.0.0.1:5310/kite", 5310};
  EXPECT_EQ(broker_authorize_url(kite, key, origins),
            origins.kite_login + "/connect/login?v=3&api_key=" + encoded + "&redirect_params=state%3D" + kState);
  // Upstox and Fyers go to their API origins with client_id, response_type=code and the fully
  // encoded redirect_uri. The hex state is appended unchanged, because hex needs no escaping.
  const BrowserLoginPlan upstox{"upstox", kState, "http://127.0.0.1:5311/broker/upstox", 5311};
  EXPECT_EQ(broker_authorize_url(upstox, key, origins),
            origins.upstox_api + "/v2/login/authorization/dialog?client_id=" + encoded +
                "&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5311%2Fbroker%2Fupstox&state=" + kState);
  const BrowserLoginPlan fyers{"fyers", kState, "http://127.0.0.1:5312/broker/fyers", 5312};
  EXPECT_EQ(broker_authorize_url(fyers, key, origins),
            origins.fyers_api + "/api/v3/generate-authcode?client_id=" + encoded +
                "&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5312%2Fbroker%2Ffyers&state=" + kState);
  // The Kite address carries no redirect_uri parameter at all.
  EXPECT_EQ(broker_authorize_url(kite, key, origins).find("redirect_uri"), std::string::npos);
}

// accept_callback_request gets one raw request line and the plan. It yields the code only for a
// GET to the plan's exact path that carries the matching state and a usable code. Every other
// request gives no value.
TEST(CallbackRequests, RulesTable) {
  const BrowserLoginPlan kite{"zerodha", kState, "http://127.0.0.1:5310/kite", 5310};
  const BrowserLoginPlan fyers{"fyers", kState, "http://127.0.0.1:5312/broker/fyers", 5312};
  const BrowserLoginPlan upstox{"upstox", kState, "http://127.0.0.1:5311/broker/upstox", 5311};
  const std::string q = "state=" + kState;
  struct Row {
    const char* what;
    const BrowserLoginPlan* plan;
    std::string line;
    std::optional<std::string> code;
  };
  // The state must appear exactly once and must match. Any error pair refuses the request. The
  // path must match exactly, so a trailing slash, a percent-escape or two slashes is refused. The
  // comparison runs on the parsed path, though, so "/x/../kite" and a tab-split "/ki\tte" still
  // match. A code is percent- and plus-decoded and must be 1 to 8192 bytes with no control
  // characters. Fyers uses auth_code, not its code pair, and Upstox uses code.
  const std::vector<Row> rows = {
      {"the real redirect", &kite, "GET /kite?action=login&" + q + "&request_token=T HTTP/1.1\r\n", "T"},
      {"the protocol part is not inspected", &kite, "GET /kite?" + q + "&request_token=T x\n", "T"},
      {"a state given twice", &kite, "GET /kite?" + q + "&" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"an error pair", &kite, "GET /kite?" + q + "&request_token=T&error=denied HTTP/1.1\r\n", {}},
      {"a trailing slash", &kite, "GET /kite/?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"a percent-escape in the path", &kite, "GET /ki%74e?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"an escaped slash in the path", &kite, "GET /x%2F..%2Fkite?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"two leading slashes", &kite, "GET //kite?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"a POST", &kite, "POST /kite?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"two spaces after GET", &kite, "GET  /kite?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"a space inside the target", &kite, "GET /kite?" + q + "&request_token=T U HTTP/1.1\r\n", {}},
      {"an empty code", &kite, "GET /kite?" + q + "&request_token= HTTP/1.1\r\n", {}},
      {"a tab in the code", &kite, "GET /kite?" + q + "&request_token=a%09b HTTP/1.1\r\n", {}},
      {"a C1 control in the code", &kite, "GET /kite?" + q + "&request_token=a%C2%85 HTTP/1.1\r\n", {}},
      {"a code of 8193 bytes", &kite, "GET /kite?" + q + "&request_token=" + std::string(8193, 'c') + " HTTP/1.1\r\n", {}},
      {"a code of 8192 bytes", &kite, "GET /kite?" + q + "&request_token=" + std::string(8192, 'c') + " HTTP/1.1\r\n",
       std::string(8192, 'c')},
      {"another state", &kite, "GET /kite?state=" + std::string(64, '0') + "&request_token=T HTTP/1.1\r\n", {}},
      {"no state", &kite, "GET /kite?request_token=T HTTP/1.1\r\n", {}},
      {"a fragment", &kite, "GET /kite?" + q + "&request_token=T#x HTTP/1.1\r\n", {}},
      {"no target", &kite, "GET  HTTP/1.1\r\n", {}},
      {"a relative target", &kite, "GET kite?" + q + "&request_token=T HTTP/1.1\r\n", {}},
      {"a dot segment compares as the parsed path", &kite, "GET /x/../kite?" + q + "&request_token=T HTTP/1.1\r\n", "T"},
      {"a tab in the path is dropped by the parser", &kite, "GET /ki\tte?" + q + "&request_token=T HTTP/1.1\r\n", "T"},
      {"a plus decodes to a space", &kite, "GET /kite?" + q + "&request_token=a+b HTTP/1.1\r\n", "a b"},
      {"%20 decodes to a space", &kite, "GET /kite?" + q + "&request_token=a%20b HTTP/1.1\r\n", "a b"},
      {"a Fyers redirect takes auth_code", &fyers, "GET /broker/fyers?s=ok&code=200&auth_code=AC&" + q + " HTTP/1.1\r\n", "AC"},
      {"a Fyers code pair alone is no code", &fyers, "GET /broker/fyers?code=200&" + q + " HTTP/1.1\r\n", {}},
      {"Upstox takes code", &upstox, "GET /broker/upstox?code=C&" + q + " HTTP/1.1\r\n", "C"},
      {"the Kite path on the Upstox plan", &upstox, "GET /kite?code=C&" + q + " HTTP/1.1\r\n", {}},
  };
  // Each row's what label names the row that failed.
  for (const auto& row : rows) EXPECT_EQ(accept_callback_request(row.line, *row.plan), row.code) << row.what;
}

TEST(AcceptanceBrokerOrigins, OnlyLoopbackAddressesReplaceTheBuiltInOnes) {
  const auto base = built_in_broker_origins();
  const std::string refused(kAcceptanceOriginsRefused);
  auto replaced = base;
  replaced.kite_api = "http://127.0.0.1:4100";
  replaced.fyers_api = "http://127.0.0.1:4101";
  EXPECT_EQ(parse_acceptance_broker_origins(R"({"kite_api":"http://127.0.0.1:4100","fyers_api":"http://127.0.0.1:4101"})",
                                            base),
            replaced);
  EXPECT_EQ(parse_acceptance_broker_origins("{}", base), base);
  for (const char* text : {R"({"kite_api":"https://api.kite.trade"})", R"({"kite_api":"http://localhost:4100"})",
                           R"({"kite_api":"http://127.0.0.1:4100/"})", R"({"kite_api":"http://127.0.0.1:0"})",
                           R"({"kite_api":"http://10.0.0.1:4100"})", R"({"kite_console":"http://127.0.0.1:4100"})",
                           R"({"upstox_api":4100})", R"(["http://127.0.0.1:4100"])", "not json", ""}) {
    EXPECT_EQ(parse_acceptance_broker_origins(text, base), std::unexpected(refused)) << text;
  }
  // The readable text is checked to parse first, so each refusal of its NUL-bearing variants comes
  // from the NUL and not from the base text.
  const std::string readable = R"({"kite_api":"http://127.0.0.1:4100"})";
  ASSERT_TRUE(parse_acceptance_broker_origins(readable, base));
  for (const auto& nul : test::nul_json_texts(readable)) {
    EXPECT_EQ(parse_acceptance_broker_origins(nul.text, base), std::unexpected(refused)) << nul.where;
  }
  // The built-in Kite origin uses https, which this parser itself would refuse, so built-in
  // origins can only be kept, never supplied through the variable.
  EXPECT_TRUE(base.kite_api.starts_with("https://"));
  EXPECT_FALSE(kite_console_host().empty());
}

// Acceptance origins are installed into process-wide state that broker_origins() returns.
TEST(AcceptanceBrokerOrigins, ReadOnlyInAcceptanceMode) {
  int reads = 0;
  const VariableLookup lookup = [&](const char* name) -> std::optional<std::string> {
    ++reads;
    EXPECT_EQ(std::string(name), kAcceptanceOriginsVariable);
    return R"({"upstox_api":"http://127.0.0.1:4200"})";
  };
  // With acceptance off, the lookup is never called and broker_origins() still equals the
  // built-ins.
  ASSERT_TRUE(install_acceptance_broker_origins(false, lookup));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(broker_origins(), built_in_broker_origins());

  // With acceptance on, the variable is read exactly once and only upstox_api changes. kite_api
  // keeps its built-in value.
  ASSERT_TRUE(install_acceptance_broker_origins(true, lookup));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(broker_origins().upstox_api, "http://127.0.0.1:4200");
  EXPECT_EQ(broker_origins().kite_api, built_in_broker_origins().kite_api);

  const VariableLookup bad = [](const char*) -> std::optional<std::string> { return R"({"kite_api":"http://x"})"; };
  EXPECT_EQ(install_acceptance_broker_origins(true, bad).error(), kAcceptanceOriginsRefused);
}

}  // namespace
}  // namespace corvane::brokers
