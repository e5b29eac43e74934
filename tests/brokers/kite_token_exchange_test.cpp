// The Kite token exchange: the developer app read from the vault, the pasted
// token check, the reply envelope, and the POST itself against the brokers'
// stand-in (its model checks the checksum and hands out live tokens).
#include <gtest/gtest.h>

#include "broker_stub.hpp"
#include "brokers/kite_app_keys.hpp"
#include "brokers/kite_token_exchange.hpp"
#include "secrets/memory_vault.hpp"
#include "support/raw_http.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::brokers {
namespace {

using nlohmann::json;
using test::BrokerRole;
using test::BrokerStubReply;
using namespace std::chrono_literals;

const std::string kUnreadable = "Kite returned an unreadable response.";
const std::string kKeyMissing = "Save your Zerodha API key before connecting (Settings › Connections › Broker).";
const std::string kSecretMissing = "Save your Zerodha API secret before connecting (Settings › Connections › Broker).";

// Turns an expected-style outcome into one comparable string, "ok" on success and the error text
// otherwise, so each case table holds a single expected column.
template <class Outcome>
std::string shown(const Outcome& outcome) {
  return outcome ? std::string("ok") : outcome.error();
}

// The rules the table pins down: the key counts as missing when absent or empty, but whitespace is
// content. The secret only has to exist, so an empty one passes. When both are missing, the key's
// text is reported.
TEST(KiteAppKeys, TheKeyMustHoldSomethingTheSecretOnlyExist) {
  struct Case {
    const char* name;
    std::optional<std::string> key, secret;
    std::string expected;  // "ok" or the text
  };
  const std::vector<Case> cases = {
      {"both", "k", "s", "ok"},
      {"a key of spaces is not empty", "  ", "s", "ok"},
      {"an empty secret", "k", "", "ok"},
      {"no key", std::nullopt, "s", kKeyMissing},
      {"an empty key", "", "s", kKeyMissing},
      {"no secret", "k", std::nullopt, kSecretMissing},
      {"neither: the key is named first", std::nullopt, std::nullopt, kKeyMissing},
  };
  // read_kite_app_keys takes no vault, so each case relies on the MemoryVault in scope being the
  // one it reads. A fresh vault per case keeps an earlier case's entries from leaking into the
  // next.
  for (const auto& c : cases) {
    test::MemoryVault vault;
    if (c.key) vault.put("portfolio/PORTFOLIO_KITE_API_KEY", *c.key);
    if (c.secret) vault.put("portfolio/ZERODHA_KITE_API_SECRET", *c.secret);
    const auto keys = read_kite_app_keys();
    EXPECT_EQ(shown(keys), c.expected) << c.name;
    if (keys) {
      // The values come back as stored, so the "  " key case returns two spaces, not an empty
      // string.
      EXPECT_EQ(keys->api_key, *c.key) << c.name << ": as stored, untrimmed";
      EXPECT_EQ(keys->api_secret, *c.secret) << c.name;
    }
  }
}

// The key is present, yet a locked vault must give its own non-empty error rather than the
// missing-key text, so a lock is never reported to the user as an unsaved key.
TEST(KiteAppKeys, ALockedVaultIsItsOwnText) {
  test::MemoryVault vault;
  vault.put("portfolio/PORTFOLIO_KITE_API_KEY", "k");
  vault.memory().set_locked(true);
  const auto keys = read_kite_app_keys();
  ASSERT_FALSE(keys);
  EXPECT_NE(keys.error(), kKeyMissing);
  EXPECT_FALSE(keys.error().empty());
}

// Surrounding whitespace is trimmed, including the Unicode spaces in the table. The rest must be 1
// to 128 letters, digits, underscores or hyphens. Example: 128 'x' with a space on each side trims
// to 128 and passes, while 129 'x' is refused. A whole "request_token=abc" is refused because '='
// is outside the allowed set.
TEST(KitePastedToken, TrimmedLettersDigitsUnderscoreAndHyphenUpTo128) {
  const std::string refused = "Paste just the request_token= value from the browser address bar.";
  struct Case {
    std::string pasted;
    std::string expected;  // the token, or the refusal
  };
  const std::vector<Case> cases = {
      {"  Ab_9-z \t", "Ab_9-z"},
      {"\xC2\xA0tok\xE3\x80\x80", "tok"},  // a no-break space and an ideographic space around it
      {std::string(128, 'x'), std::string(128, 'x')},
      {" " + std::string(128, 'x') + " ", std::string(128, 'x')},
      {std::string(129, 'x'), refused},
      {"request_token=abc", refused},
      {"ab cd", refused},
      {"", refused},
      {"   ", refused},
      {"ab.cd", refused},
      {"t\xC3\xA9", refused},
  };
  for (const auto& c : cases) {
    const auto checked = check_pasted_request_token(c.pasted);
    // A success compares the cleaned token and a failure compares the refusal, against the same
    // expected column.
    EXPECT_EQ(checked ? *checked : checked.error(), c.expected) << c.pasted;
  }
}

// From the cases: a session needs HTTP 200, status "success" and a data object with text user_id
// and access_token. Any other well-formed reply answers its text message if it has one, else "Kite
// returned HTTP <status>". Anything malformed is kUnreadable whatever the status. This includes
// bad JSON, a non-object, a missing or non-text status, repeated members, bad data and trailing
// bytes.
TEST(KiteExchangeReply, TheEnvelopeDecidesAndAnythingElseIsUnreadable) {
  const std::string session = R"({"status":"success","data":{"user_id":"AB1234","access_token":"tok"}})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string expected;  // "AB1234/tok" for a session, or the text
  };
  // A present empty message is answered as the empty string, while a null message falls back to
  // the HTTP text. Status 201 with a perfect session is still not a session.
  const std::vector<Case> cases = {
      {"a session", 200, session, "AB1234/tok"},
      {"extra members anywhere are ignored", 200,
       R"({"status":"success","more":[1,{"x":null}],"data":{"user_type":"individual","user_id":"AB1234","access_token":"tok"}})",
       "AB1234/tok"},
      {"data null", 200, R"({"status":"success","data":null})", "Kite returned HTTP 200"},
      {"data absent", 200, R"({"status":"success"})", "Kite returned HTTP 200"},
      {"data null with a message", 200, R"({"status":"success","data":null,"message":"Try later."})", "Try later."},
      {"a refusal's message", 403, R"({"status":"error","message":"Token is invalid or has expired.","error_type":"TokenException"})",
       "Token is invalid or has expired."},
      {"an empty message is answered as it is", 403, R"({"status":"error","message":""})", ""},
      {"a null message counts as none", 500, R"({"status":"error","message":null})", "Kite returned HTTP 500"},
      {"a session under another status", 201, session, "Kite returned HTTP 201"},
      {"status not success", 200, R"({"status":"ok","data":{"user_id":"AB1234","access_token":"tok"}})",
       "Kite returned HTTP 200"},
      {"not JSON", 200, "<html>", kUnreadable},
      {"not JSON, whatever the status", 502, "Bad gateway", kUnreadable},
      {"empty", 200, "", kUnreadable},
      {"an array", 200, "[]", kUnreadable},
      {"no status", 200, R"({"data":{"user_id":"AB1234","access_token":"tok"}})", kUnreadable},
      {"a status that is not text", 200, R"({"status":1})", kUnreadable},
      {"a repeated status", 200, R"({"status":"success","status":"success","data":{"user_id":"A","access_token":"t"}})",
       kUnreadable},
      {"a repeated member in data", 200,
       R"({"status":"success","data":{"user_id":"A","user_id":"B","access_token":"t"}})", kUnreadable},
      {"data without user_id", 200, R"({"status":"success","data":{"access_token":"tok"}})", kUnreadable},
      {"data without access_token", 200, R"({"status":"success","data":{"user_id":"AB1234"}})", kUnreadable},
      {"a user_id that is not text", 200, R"({"status":"success","data":{"user_id":7,"access_token":"tok"}})",
       kUnreadable},
      {"data that is not an object", 200, R"({"status":"success","data":"tok"})", kUnreadable},
      {"a message that is not text", 403, R"({"status":"error","message":{"text":"x"}})", kUnreadable},
      {"trailing bytes", 200, session + "x", kUnreadable},
  };
  for (const auto& c : cases) {
    const auto read = read_kite_exchange_reply(c.status, c.body);
    // On success the pair is joined as "user_id/access_token", so the "AB1234/tok" column checks
    // both fields at once.
    EXPECT_EQ(read ? read->user_id + "/" + read->access_token : read.error(), c.expected) << c.name;
  }
}

// Each test gets a fresh BrokerStub with one registered app under "kite-key"/"kite-secret" for
// account AB1234, and a fresh runtime on which the exchange future is driven.
class KiteExchange : public ::testing::Test {
 protected:
  void SetUp() override { stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234", ""}); }

  // A request token from the stand-in's login page, as the browser would bring it back.
  std::string issued_request_token() {
    // The login page answers with a redirect whose Location query carries request_token. If
    // Location has no '?', find gives npos and npos + 1 wraps to 0, so the whole Location is
    // parsed and the loop simply finds nothing.
    const auto page = test::raw_http_exchange(stub.port(BrokerRole::KiteLogin),
                                              test::raw_http_request("GET", "/connect/login?v=3&api_key=kite-key"));
    const auto location = page.header("Location").value_or("");
    for (const auto& [name, value] : url::parse_form(location.substr(location.find('?') + 1))) {
      if (name == "request_token") return value;
    }
    // ADD_FAILURE records the failure without aborting, and the empty token returned then makes
    // the caller's own checks fail too.
    ADD_FAILURE() << "no request token in " << location;
    return {};
  }

  std::expected<KiteTokenData, std::string> exchange(const std::string& token, const std::string& secret = "kite-secret",
                                                     std::string origin = {}) {
    // The client targets the stub's Kite API origin unless an explicit origin is given. The
    // explicit origin lets the last test aim at the address of a stub that has already been
    // stopped.
    KiteApi api{origin.empty() ? stub.base(BrokerRole::KiteApi) : origin, 5s};
    // block_on runs post_kite_request_token to completion on the fixture's runtime and returns its
    // result, so each call in a test is sequential.
    return block_on(runtime, post_kite_request_token(runtime, api, "kite-key", token, secret));
  }

  std::vector<test::BrokerRequest> posts() const {
    // Every request the stub recorded on POST /session/token, scripted or not, in arrival order.
    return stub.requests_to(test::broker_route(BrokerRole::KiteApi, "POST", "/session/token"));
  }
  void reply_with(BrokerStubReply reply) {
    // Queues a reply for the next POST to /session/token. The stub serves it instead of its own
    // model, so the test controls exactly what the client reads.
    stub.push(test::broker_route(BrokerRole::KiteApi, "POST", "/session/token"), std::move(reply));
  }

  AsyncRuntime runtime{2, 4};
  test::BrokerStub stub;
};

// The stub's model checks the checksum and issues a live token. A success therefore proves the
// request and checksum were right end to end, and the recorded request pins the exact headers and
// form order.
TEST_F(KiteExchange, PostsTheFormWithItsChecksumAndAnswersTheSession) {
  const auto token = issued_request_token();
  const auto session = exchange(token);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->user_id, "AB1234");
  EXPECT_TRUE(stub.token_live("zerodha", session->access_token));
  const auto sent_all = posts();
  ASSERT_EQ(sent_all.size(), 1u);
  const auto& sent = sent_all[0];
  EXPECT_EQ(sent.header("X-Kite-Version"), "3");
  EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
  // The body order is api_key, request_token, checksum. The BrokerStub tests show the stub
  // refusing pairs out of order.
  EXPECT_EQ(sent.body, "api_key=kite-key&request_token=" + token + "&checksum=" +
                           kite_exchange_checksum("kite-key", token, "kite-secret"));
  // Key, token and secret in this order, no separator.
  EXPECT_EQ(kite_exchange_checksum("k", "t", "s"), "b7bace3d1f56b26972aad152edb7320529ccd8c967d77423d25d98427dcfbd75");

  // Kite's own refusal of a wrong checksum reaches the user as Kite wrote it.
  EXPECT_EQ(shown(exchange(issued_request_token(), "other-secret")), "Invalid checksum.");
}

// padded_json pads the JSON body to exactly the given byte count. A body of 262144 bytes is read,
// and one more byte turns the same session into kUnreadable instead of being truncated.
TEST_F(KiteExchange, TheReplyIsReadUpTo262144Bytes) {
  const json session = {{"status", "success"}, {"data", {{"user_id", "AB1234"}, {"access_token", "tok"}}}};
  reply_with(BrokerStubReply::padded_json(200, session, 262144));
  EXPECT_EQ(shown(exchange("rt")), "ok");
  reply_with(BrokerStubReply::padded_json(200, session, 262145));
  EXPECT_EQ(shown(exchange("rt")), kUnreadable);
  // A repeated member coming over the wire is refused just as the direct read refuses it.
  reply_with(BrokerStubReply::repeated_member(200, "status", "success", "success"));
  EXPECT_EQ(shown(exchange("rt")), kUnreadable);
}

TEST_F(KiteExchange, ARedirectIsNotFollowedAndNoReplyIsUnreachable) {
  // The scripted redirect points at the stub's trap path. An unreadable answer with zero trap hits
  // shows that the client stops at the 302 and never follows it.
  reply_with(BrokerStubReply::trap_redirect());
  EXPECT_EQ(shown(exchange("rt")), kUnreadable);
  EXPECT_EQ(stub.trap_hits(), 0u);

  reply_with(BrokerStubReply::close_without_reply());
  // The streamed second exchange only runs when the expectation fails. Its job is to print what
  // came back, so it costs nothing on success.
  EXPECT_TRUE(shown(exchange("rt")).starts_with("Could not reach Kite: ")) << shown(exchange("rt"));

  // The origin is read while the stub runs, so the client can still aim at that address after
  // stop() leaves nothing listening there.
  const auto origin = stub.base(BrokerRole::KiteApi);
  stub.stop();
  const auto refused = shown(exchange("rt", "kite-secret", origin));
  EXPECT_TRUE(refused.starts_with("Could not reach Kite: ")) << refused;
  // The answer must carry text after the prefix, so a refused connection reports the client's own
  // error and not a bare prefix.
  EXPECT_GT(refused.size(), std::string_view("Could not reach Kite: ").size()) << "with the client's text";
}

}  // namespace
}  // namespace corvane::brokers
