// The brokers' stand-in as other tests use it: the stateful login pages and
// APIs of the three brokers, the scripted replies, and the broker-stub program
// controlled over HTTP by another process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "broker_stub.hpp"
#include "crypto/sha256.hpp"
#include "support/raw_http.hpp"
#include "support/test_paths.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The form content type alone, without X-Kite-Version. The Kite tests use it to drop that header,
// and the Upstox token calls use it as their only header.
const Headers kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};

// One request per fresh connection to the port of the given role, returning whatever came back,
// including nothing.
RawHttpReply call(const BrokerStub& stub, BrokerRole role, std::string_view method, std::string_view target,
                  const Headers& headers = {}, std::string_view body = {}) {
  return raw_http_exchange(stub.port(role), raw_http_request(method, target, headers, body));
}

nlohmann::json json_of(const RawHttpReply& reply) {
  // parse with exceptions off. An unparseable body becomes null JSON, so later indexing yields
  // null and the expectation fails instead of throwing.
  auto parsed = nlohmann::json::parse(reply.body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// The query pairs of an address, in order.
url::FormPairs query_pairs(const std::string& address) {
  // Empty when the address does not parse or has no query, so callers see no pairs rather than an
  // error.
  const auto parsed = url::parse(address);
  if (!parsed || !parsed->query()) return {};
  return url::parse_form(*parsed->query());
}

// Returns the first pair with that name. An absent name gives an empty string, which callers treat
// the same as an empty value.
std::string pair_value(const url::FormPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return {};
}

class BrokerStubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stub.register_app({"zerodha", "kite key", "kite secret", "AB1234", ""});
    stub.register_app({"upstox", "up-key", "up-secret", "UP77", "http://127.0.0.1:5311/broker/upstox"});
    stub.register_app({"fyers", "FY-100", "fy-secret", "XF0001", "http://127.0.0.1:5312/broker/fyers"});
  }

  std::string kite_code(const std::string& state) {
    const auto reply = call(stub, BrokerRole::KiteLogin, "GET",
                            "/connect/login?v=3&api_key=kite+key&redirect_params=state%3D" + state);
    EXPECT_EQ(reply.status, 302);
    // Any failed step yields an empty code, which the caller's own checks then reject.
    return pair_value(query_pairs(reply.header("Location").value_or("")), "request_token");
  }

  RawHttpReply kite_session(const std::string& key, const std::string& code, const std::string& checksum,
                            Headers headers = {{"X-Kite-Version", "3"},
                                               {"Content-Type", "application/x-www-form-urlencoded"}}) {
    // serialize_form keeps the given order: api_key, request_token, checksum. By default both
    // required headers are sent, and passing headers replaces the whole set.
    const auto body = url::serialize_form({{"api_key", key}, {"request_token", code}, {"checksum", checksum}});
    return call(stub, BrokerRole::KiteApi, "POST", "/session/token", headers, body);
  }

  BrokerStub stub;
};

TEST_F(BrokerStubTest, KiteLoginSessionProfileAndLogout) {
  // 64 characters of state show that a long state comes back intact at the end of the redirect.
  const std::string state(64, 'a');
  const auto login = call(stub, BrokerRole::KiteLogin, "GET",
                          "/connect/login?v=3&api_key=kite+key&redirect_params=state%3D" + state);
  ASSERT_EQ(login.status, 302);
  const auto location = login.header("Location").value_or("");
  EXPECT_TRUE(location.starts_with("http://127.0.0.1:5310/kite?action=login&type=login&status=success&request_token="))
      << location;
  EXPECT_TRUE(location.ends_with("&state=" + state)) << location;
  const auto code = pair_value(query_pairs(location), "request_token");
  ASSERT_FALSE(code.empty());

  // The checksum is the hex SHA-256 of key, request token and secret joined with no separator.
  const auto checksum = crypto::sha256_hex("kite key" + code + "kite secret");
  // Flips only the first hex digit between '0' and '1'. A checksum starting "0" becomes "1…", and
  // any other first digit becomes "0…", so it always differs in exactly one place.
  const auto wrong = std::string(checksum[0] == '0' ? "1" : "0") + checksum.substr(1);
  // None of these refusals consumes the request token: the same code still opens a session below.
  EXPECT_EQ(kite_session("kite key", code, wrong).status, 403) << "a wrong checksum";
  EXPECT_EQ(kite_session("kite key", code, checksum, kForm).status, 403) << "no X-Kite-Version";
  EXPECT_EQ(kite_session("kite key", code, checksum, {{"X-Kite-Version", "3"}}).status, 403) << "no form type";
  // The same three pairs with the key after the token. A 403 shows the stub checks the form order,
  // not just its content.
  const auto swapped = url::serialize_form({{"request_token", code}, {"api_key", "kite key"}, {"checksum", checksum}});
  EXPECT_EQ(call(stub, BrokerRole::KiteApi, "POST", "/session/token",
                 {{"X-Kite-Version", "3"}, {"Content-Type", "application/x-www-form-urlencoded"}}, swapped)
                .status,
            403)
      << "pairs out of order";

  const auto session = kite_session("kite key", code, checksum);
  ASSERT_EQ(session.status, 200) << session.body;
  const auto body = json_of(session);
  EXPECT_EQ(body["status"], "success");
  EXPECT_EQ(body["data"]["user_id"], "AB1234");
  const auto token = body["data"]["access_token"].get<std::string>();
  EXPECT_TRUE(stub.token_live("zerodha", token));

  // The identical valid request now fails with TokenException, because a request token opens one
  // session only.
  const auto reused = kite_session("kite key", code, checksum);
  EXPECT_EQ(reused.status, 403);
  EXPECT_EQ(json_of(reused)["error_type"], "TokenException") << "a request token works once";

  // Kite calls authenticate with "token <api_key>:<access_token>". The key here contains a space
  // and is sent raw in the header.
  const Headers auth = {{"X-Kite-Version", "3"}, {"Authorization", "token kite key:" + token}};
  const auto profile = call(stub, BrokerRole::KiteApi, "GET", "/user/profile", auth);
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(json_of(profile)["data"]["user_id"], "AB1234");

  // The logout target names the key and token in the query, with the space in the key written as
  // %20.
  const auto target = "/session/token?api_key=kite%20key&access_token=" + token;
  // A missing Authorization header gives 400, not the 403 a wrong or revoked token gets.
  EXPECT_EQ(call(stub, BrokerRole::KiteApi, "DELETE", target, {{"X-Kite-Version", "3"}}).status, 400)
      << "both headers are required";
  const auto logout = call(stub, BrokerRole::KiteApi, "DELETE", target, auth);
  EXPECT_EQ(logout.status, 200);
  EXPECT_EQ(json_of(logout), nlohmann::json({{"status", "success"}, {"data", true}}));
  EXPECT_FALSE(stub.token_live("zerodha", token));
  // After a successful logout the same request is 403 with TokenException, and the profile call is
  // refused too, so revocation is enforced on every route.
  const auto again = call(stub, BrokerRole::KiteApi, "DELETE", target, auth);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(json_of(again)["error_type"], "TokenException") << "a revoked token is unknown";
  EXPECT_EQ(call(stub, BrokerRole::KiteApi, "GET", "/user/profile", auth).status, 403);
}

TEST_F(BrokerStubTest, UpstoxDialogAndTokenExchange) {
  const auto redirect = std::string("http://127.0.0.1:5311/broker/upstox");
  // Builds the authorization dialog request with a chosen redirect_uri, keeping client, response
  // type and state fixed so only the address varies.
  const auto dialog = [&](const std::string& redirect_uri) {
    return call(stub, BrokerRole::UpstoxApi, "GET",
                "/v2/login/authorization/dialog?" +
                    url::serialize_form({{"client_id", "up-key"}, {"response_type", "code"},
                                         {"redirect_uri", redirect_uri}, {"state", "S1"}}));
  };
  // Any redirect_uri other than the registered one is refused with 400 and no redirect.
  EXPECT_EQ(dialog("http://127.0.0.1:9/elsewhere").status, 400) << "only the registered address";
  const auto login = dialog(redirect);
  ASSERT_EQ(login.status, 302);
  const auto location = login.header("Location").value_or("");
  EXPECT_TRUE(location.starts_with(redirect + "?code=")) << location;
  const auto pairs = query_pairs(location);
  // The callback query holds exactly code then state, and the state comes back unchanged.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"state", "S1"}));

  const auto exchange = [&](url::FormPairs form) {
    return call(stub, BrokerRole::UpstoxApi, "POST", "/v2/login/authorization/token", kForm, url::serialize_form(form));
  };
  const auto code = pairs[0].second;
  // A wrong secret gives 401 and leaves the code unspent: the right secret still works with it
  // next.
  EXPECT_EQ(exchange({{"client_id", "up-key"}, {"client_secret", "wrong"}, {"code", code},
                      {"redirect_uri", redirect}, {"grant_type", "authorization_code"}})
                .status,
            401);
  const auto token = exchange({{"client_id", "up-key"}, {"client_secret", "up-secret"}, {"code", code},
                               {"redirect_uri", redirect}, {"grant_type", "authorization_code"}});
  ASSERT_EQ(token.status, 200) << token.body;
  EXPECT_EQ(json_of(token)["user_id"], "UP77");
  EXPECT_TRUE(stub.token_live("upstox", json_of(token)["access_token"]));
  // The same successful exchange repeated is refused, so each code is single use.
  EXPECT_EQ(exchange({{"client_id", "up-key"}, {"client_secret", "up-secret"}, {"code", code},
                      {"redirect_uri", redirect}, {"grant_type", "authorization_code"}})
                .status,
            401)
      << "a code works once";

  // Only the two DELETEs to the Upstox and Fyers logout paths raise the count from zero to two.
  // Their replies are ignored with (void) because the count is what matters.
  EXPECT_EQ(stub.flagged_requests(), 0u);
  (void)call(stub, BrokerRole::UpstoxApi, "DELETE", "/v2/logout");
  (void)call(stub, BrokerRole::FyersApi, "DELETE", "/api/v3/logout");
  EXPECT_EQ(stub.flagged_requests(), 2u) << "a DELETE to Upstox or Fyers is flagged";
}

TEST_F(BrokerStubTest, FyersAuthCodeValidationAndProfile) {
  const auto login = call(stub, BrokerRole::FyersApi, "GET",
                          "/api/v3/generate-authcode?" +
                              url::serialize_form({{"client_id", "FY-100"}, {"response_type", "code"},
                                                   {"redirect_uri", "http://127.0.0.1:5312/broker/fyers"},
                                                   {"state", "S2"}}));
  ASSERT_EQ(login.status, 302);
  const auto pairs = query_pairs(login.header("Location").value_or(""));
  ASSERT_EQ(pairs.size(), 4u);
  // The redirect starts with s=ok and code=200, then auth_code, then the state, which the four
  // positional checks pin.
  EXPECT_EQ(pairs[0].first + pairs[0].second + pairs[1].first + pairs[1].second, "sokcode200");
  EXPECT_EQ(pairs[2].first, "auth_code");
  EXPECT_EQ(pairs[3].second, "S2");

  const auto validate = [&](const std::string& hash) {
    // The validate body carries appIdHash, the auth code from the redirect and the grant type, as
    // JSON rather than a form.
    const nlohmann::json body = {{"appIdHash", hash}, {"code", pairs[2].second}, {"grant_type", "authorization_code"}};
    return json_of(call(stub, BrokerRole::FyersApi, "POST", "/api/v3/validate-authcode",
                        {{"Content-Type", "application/json"}}, body.dump()));
  };
  // The hash of app id and secret joined without a separator is refused with s "error" and code
  // -413. The refusal does not spend the code, since the joined-with-colon hash then succeeds with
  // it.
  const auto refused = validate(crypto::sha256_hex("FY-100fy-secret"));
  EXPECT_EQ(refused["s"], "error");
  EXPECT_EQ(refused["code"], -413);
  const auto accepted = validate(crypto::sha256_hex("FY-100:fy-secret"));
  ASSERT_EQ(accepted["s"], "ok") << accepted;
  const auto token = accepted["access_token"].get<std::string>();

  // Fyers calls authenticate with "<app id>:<token>" and no scheme word. An unknown token gives
  // 401.
  const auto profile = call(stub, BrokerRole::FyersApi, "GET", "/api/v3/profile", {{"Authorization", "FY-100:" + token}});
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(json_of(profile)["data"]["fy_id"], "XF0001");
  EXPECT_EQ(call(stub, BrokerRole::FyersApi, "GET", "/api/v3/profile", {{"Authorization", "FY-100:x"}}).status, 401);
}

// Pushed replies are served first in, first out, and the default answers every request after the
// queue is empty. The route ignores the query, so "/session/token?x=1" takes the first reply.
TEST_F(BrokerStubTest, ScriptedRepliesQueueDefaultAndShapes) {
  const auto route = broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
  // The padded reply is exactly 65536 bytes and still parses as the JSON given.
  stub.push(route, BrokerStubReply::padded_json(200, {{"status", "success"}, {"data", true}}, 65536));
  stub.push(route, BrokerStubReply::repeated_member(200, "data", true, false));
  stub.push(route, BrokerStubReply::trap_redirect());
  stub.set_default(route, BrokerStubReply::raw(500, "not json"));

  const auto padded = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token?x=1");
  EXPECT_EQ(padded.body.size(), 65536u);
  EXPECT_EQ(json_of(padded)["data"], true);
  EXPECT_EQ(call(stub, BrokerRole::KiteApi, "DELETE", "/session/token").body,
            R"({"data":true,"data":false})");
  const auto redirect = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token");
  EXPECT_EQ(redirect.status, 302);
  const auto trap = redirect.header("Location").value_or("");
  // The trap address is the stub's own Kite API base plus /__trap. It counts a hit only when a
  // client actually requests it.
  EXPECT_EQ(trap, stub.base(BrokerRole::KiteApi) + "/__trap");
  EXPECT_EQ(stub.trap_hits(), 0u);
  (void)raw_http_exchange(loopback_port_of(trap), raw_http_request("GET", "/__trap"));
  EXPECT_EQ(stub.trap_hits(), 1u);
  // The default is not used up: both calls get the 500.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call(stub, BrokerRole::KiteApi, "DELETE", "/session/token").status, 500);
  // Five requests on the route: three scripted and two defaulted. The GET to the trap path is not
  // on this route.
  EXPECT_EQ(stub.requests_to(route).size(), 5u);
  const auto first = stub.requests_to(route)[0];
  // The recorded request keeps the target with its query and the headers in wire order, so Host,
  // written first by the raw client, is first.
  EXPECT_EQ(first.target, "/session/token?x=1") << "the raw target is kept";
  EXPECT_EQ(first.headers[0].first, "Host") << "headers in order";

  stub.push(route, BrokerStubReply::close_without_reply());
  const auto closed = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token");
  // close_without_reply sends no bytes at all and closes. The client sees an empty reply marked
  // closed rather than an error.
  EXPECT_TRUE(closed.bytes.empty());
  EXPECT_TRUE(closed.closed);

  // trickle paces the body out with 5ms as its delay, and the raw client must still assemble the
  // whole JSON before parsing.
  stub.push(route, BrokerStubReply::trickle(200, R"({"status":"success","data":true})", 5ms));
  const auto trickled = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token");
  EXPECT_EQ(json_of(trickled)["data"], true);
}

// act_then_hang performs the route's real effect, revoking the token, then holds the connection
// without answering until release(). head_then_stall sends a 200 head and then holds the body
// back. Both are pushed up front and served in order.
TEST_F(BrokerStubTest, HangsEndOnReleaseAndActThenHangRevokes) {
  const auto route = broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
  const auto token = stub.issue_token("zerodha", "kite key");
  stub.push(route, BrokerStubReply::act_then_hang());
  stub.push(route, BrokerStubReply::head_then_stall(200, 10));

  // wait_for_request waits until the route has more than this many recorded requests, so it reacts
  // only to the new call.
  const auto seen = stub.requests_to(route).size();
  RawHttpReply hung;
  // The hung call blocks, so it runs on its own thread while the test inspects the stub and then
  // releases it.
  std::thread caller([&] {
    hung = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token?api_key=kite%20key&access_token=" + token,
                {{"X-Kite-Version", "3"}, {"Authorization", "token kite key:" + token}});
  });
  ASSERT_TRUE(stub.wait_for_request(route, seen, 5s));
  // The pause gives the stub time to finish the revoke after recording the request, before the
  // token is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(stub.token_live("zerodha", token)) << "acted before hanging";
  // Without release() the hung connection never ends and join() would block forever.
  stub.release();
  caller.join();
  EXPECT_TRUE(hung.bytes.empty()) << hung.bytes;

  std::thread stalled_caller([&] { hung = call(stub, BrokerRole::KiteApi, "DELETE", "/session/token"); });
  // seen + 1 because the hung DELETE is already counted, so this waits for the second request.
  ASSERT_TRUE(stub.wait_for_request(route, seen + 1, 5s));
  std::this_thread::sleep_for(100ms);
  stub.release();
  stalled_caller.join();
  EXPECT_EQ(hung.status, 200);
  // The status line was parsed but no body arrived before the connection ended on release.
  EXPECT_TRUE(hung.body.empty()) << "the head came, the body never did";
}

TEST(BrokerStubReplyText, DescriptionsAreReadOrRefused) {
  // Reply descriptions parse from JSON. A padded reply of 40 bytes is accepted at that size, while
  // an unknown action, a padded size of 2 and headers given as one string are refused.
  EXPECT_TRUE(BrokerStubReply::from_json({{"action", "trap"}}));
  EXPECT_EQ(BrokerStubReply::from_json({{"padded", {{"bytes", 40}}}})->body.size(), 40u);
  EXPECT_FALSE(BrokerStubReply::from_json({{"action", "dance"}}));
  EXPECT_FALSE(BrokerStubReply::from_json({{"padded", {{"bytes", 2}}}}));
  EXPECT_FALSE(BrokerStubReply::from_json({{"headers", "Location: x"}}));
}

// The program prints its four addresses, is controlled over HTTP by another
// process, and refuses options it does not know.
TEST(BrokerStubProgram, ServesAndIsScriptedOverHttp) {
  // O_CLOEXEC keeps these pipe ends out of the exec'd program. dup2 gives the new stdin and stdout
  // descriptors without the flag, so only those two survive the exec.
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  const auto program = (bin_dir() / "broker-stub").string();
  const pid_t pid = ::fork();
  // The child runs with no arguments, reading control input on stdin and writing its addresses to
  // stdout. Exit 127 marks an exec that failed.
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  std::string line;
  char c;
  while (::read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  const auto bases = nlohmann::json::parse(line, nullptr, false);
  ASSERT_TRUE(bases.is_object()) << line;
  ASSERT_EQ(bases.size(), 4u);
  // Each of the four bases must be present and name a loopback address with a non-zero port.
  for (const char* key : {"kite_api", "kite_login", "upstox_api", "fyers_api"}) {
    ASSERT_TRUE(bases.contains(key) && loopback_port_of(bases[key].get<std::string>()) != 0) << line;
  }
  const auto api = loopback_port_of(bases["kite_api"].get<std::string>());
  // Control requests are POSTs of JSON to /__stub/<operation> on the Kite API port.
  const auto control = [&](const std::string& operation, const nlohmann::json& body) {
    return raw_http_exchange(api, raw_http_request("POST", "/__stub/" + operation,
                                                   {{"Content-Type", "application/json"}}, body.dump()));
  };
  EXPECT_EQ(control("register", {{"broker", "zerodha"}, {"api_key", "K"}, {"api_secret", "S"}, {"account_id", "A"}})
                .status,
            204);
  // issue returns a fresh token for the app just registered over HTTP, which the profile calls
  // then use.
  const auto issued = nlohmann::json::parse(control("issue", {{"broker", "zerodha"}, {"api_key", "K"}}).body);
  const auto token = issued["token"].get<std::string>();
  // The route is written as "<role> <method> <path>". One scripted 503 answers the first profile
  // call, and the second falls back to the stub's model and gets 200.
  EXPECT_EQ(control("script", {{"route", "kite-api GET /user/profile"},
                               {"replies", {{{"status", 503}, {"json", {{"status", "error"}}}}}}})
                .status,
            204);
  const Headers auth = {{"X-Kite-Version", "3"}, {"Authorization", "token K:" + token}};
  EXPECT_EQ(raw_http_exchange(api, raw_http_request("GET", "/user/profile", auth)).status, 503);
  EXPECT_EQ(raw_http_exchange(api, raw_http_request("GET", "/user/profile", auth)).status, 200);
  const auto log = nlohmann::json::parse(control("log", nullptr).body);
  // Only the two profile calls are logged, so the control requests themselves are kept out of the
  // request log.
  ASSERT_EQ(log["requests"].size(), 2u);
  EXPECT_EQ(log["requests"][0]["role"], "kite-api");
  const auto state = nlohmann::json::parse(control("state", nullptr).body);
  EXPECT_EQ(state["tokens"][token]["live"], true);

  ::close(to_child[1]);  // the program ends when its input closes
  int status = 0;
  // Closing stdin must end the program with exit status 0. Otherwise waitpid would block here.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(from_child[0]);

  // An unknown option must make the program exit with status 2. Its complaint on stderr goes to
  // /dev/null to keep the test output quiet.
  const pid_t refused = ::fork();
  if (refused == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), "--verbose", nullptr);
    ::_exit(127);
  }
  ASSERT_EQ(::waitpid(refused, &status, 0), refused);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
}  // namespace corvane::test
