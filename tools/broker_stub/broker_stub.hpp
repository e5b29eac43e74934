#pragma once
// A loopback stand-in for the three brokers' login pages and APIs (Zerodha
// Kite, Upstox, Fyers), for tests. Four listeners on 127.0.0.1 with ports the
// system chooses, one per role: kite-api, kite-login, upstox-api, fyers-api.
//
// By default it behaves as a small stateful broker: registered developer apps,
// one-time codes handed out by the login pages, and access tokens that are live
// until revoked. A test can script replies per route (a queue and a default),
// make a route hang until released, act and then hang, trickle a body, close
// without a reply, or redirect to a trap whose hits are counted. Every request
// is recorded in memory only (requests carry secrets). The same controls are
// reachable over HTTP under /__stub/ on every listener (see main.cpp).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/stub_server.hpp"
#include "stub_frame.hpp"

namespace corvane::test {

enum class BrokerRole { KiteApi, KiteLogin, UpstoxApi, FyersApi };

// "kite-api", "kite-login", "upstox-api", "fyers-api".
std::string_view broker_role_name(BrokerRole role);
// "kite_api", ... as in the printed line and the acceptance origins.
std::string_view broker_role_key(BrokerRole role);
std::optional<BrokerRole> broker_role_from_name(std::string_view name);

// A route: "<role> <METHOD> <path>", e.g. "kite-api DELETE /session/token".
std::string broker_route(BrokerRole role, std::string_view method, std::string_view path);

inline constexpr std::string_view kDefaultKiteRedirect = "http://127.0.0.1:5310/kite";

// A registered developer app. The redirect address is the one the login page
// sends the browser to; Kite's defaults to kDefaultKiteRedirect.
struct BrokerApp {
  std::string broker;  // "zerodha", "upstox" or "fyers"
  std::string api_key;
  std::string api_secret;
  std::string account_id;
  std::string redirect_uri;
};

struct BrokerStubReply {
  enum class Action { Reply, Hang, HeadThenStall, ActThenHang, Trickle, CloseWithoutReply, TrapRedirect, Model };
  Action action = Action::Reply;
  int status = 200;
  StubHeaders headers;  // besides Content-Length and Connection
  std::string body;
  std::chrono::milliseconds delay{0};       // before anything is sent
  std::chrono::milliseconds trickle_gap{0};  // Trickle: between single body bytes

  static BrokerStubReply json(int status, const nlohmann::json& body);
  static BrokerStubReply raw(int status, std::string body);
  // A JSON object of exactly `bytes` bytes: the members of `members`, then a
  // string member "pad" filled with spaces (bytes must leave room for it).
  static BrokerStubReply padded_json(int status, const nlohmann::json& members, std::size_t bytes);
  // The body text with one member written twice, first and second value in this order.
  static BrokerStubReply repeated_member(int status, std::string_view name, const nlohmann::json& first,
                                         const nlohmann::json& second);
  // Nothing is sent until release() or the end of the stub.
  static BrokerStubReply hang();
  // The head, then the body never comes (until released).
  static BrokerStubReply head_then_stall(int status, std::size_t announced_length);
  // The stateful model handles the request (a revocation happens), then the
  // connection hangs without an answer.
  static BrokerStubReply act_then_hang();
  // The stateful model answers, as if nothing were scripted (a queue entry
  // that lets a request through before a scripted one).
  static BrokerStubReply model();
  // The head, then the body one byte per gap.
  static BrokerStubReply trickle(int status, std::string body, std::chrono::milliseconds gap);
  static BrokerStubReply close_without_reply();
  // 302 to this listener's trap path, whose hits are counted.
  static BrokerStubReply trap_redirect();
  BrokerStubReply&& after(std::chrono::milliseconds wait) &&;

  // {"action": "reply"|"hang"|"stall"|"act-then-hang"|"trickle"|"close"|"trap"|"model",
  //  "status", "headers": [[name, value]...], "body" | "json" | "padded": {"members", "bytes"},
  //  "delay_ms", "gap_ms"}.
  static std::optional<BrokerStubReply> from_json(const nlohmann::json& description);
};

struct BrokerRequest {
  BrokerRole role;
  std::string method;
  std::string target;  // raw, query included
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::system_clock::time_point arrived;
  bool flagged = false;  // a DELETE to Upstox or Fyers: never expected

  std::string path() const;
  std::string route() const;
  // The first header of that name, compared without letter case.
  std::optional<std::string> header(std::string_view name) const;
  nlohmann::json to_json() const;
};

class BrokerStub {
 public:
  // Listens on four loopback ports; throws std::runtime_error when it cannot.
  BrokerStub();
  ~BrokerStub();
  BrokerStub(const BrokerStub&) = delete;
  BrokerStub& operator=(const BrokerStub&) = delete;

  std::string base(BrokerRole role) const;
  std::uint16_t port(BrokerRole role) const;
  // {"kite_api": "http://127.0.0.1:…", "kite_login": …, "upstox_api": …, "fyers_api": …}
  nlohmann::json bases() const;
  // Stops serving: held connections are released, later ones refused.
  void stop();

  // Registers (or replaces) an app; an empty Kite redirect becomes kDefaultKiteRedirect.
  void register_app(BrokerApp app);
  // A live access token for a registered app's account; throws for an unknown app.
  std::string issue_token(const std::string& broker, const std::string& api_key);
  bool token_live(const std::string& broker, const std::string& token) const;

  void push(const std::string& route, BrokerStubReply reply);
  void set_default(const std::string& route, BrokerStubReply reply);
  // Lets every hanging or stalled connection go: it closes without more bytes.
  void release();

  std::vector<BrokerRequest> requests() const;
  std::vector<BrokerRequest> requests_to(const std::string& route) const;
  std::size_t trap_hits() const;
  std::size_t flagged_requests() const;
  // Waits until more than `seen` requests on the route have arrived.
  bool wait_for_request(const std::string& route, std::size_t seen, std::chrono::milliseconds limit) const;

  // Apps, codes and tokens, for checks and for other processes.
  nlohmann::json state() const;
  // Forgets scripts, records, apps, codes and tokens.
  void reset();

 private:
  struct Code {
    std::string broker;
    std::string api_key;
    bool used = false;
  };
  struct Token {
    std::string broker;
    std::string api_key;
    std::string account_id;
    bool live = true;
  };
  struct Listener {
    BrokerRole role;
    std::unique_ptr<acceptance::StubServer> server;
  };

  void handle(BrokerRole role, const acceptance::StubRequest& request, acceptance::StubConnection& connection);
  void send(BrokerRole role, const BrokerStubReply& reply, acceptance::StubConnection& connection);
  void hold_until_released(acceptance::StubConnection& connection);
  BrokerStubReply control(const std::string& operation, const nlohmann::json& body);
  // The stateful model's answer; changes state under mutex_.
  BrokerStubReply model_reply(const BrokerRequest& request);
  BrokerStubReply kite_login(const BrokerRequest& request);
  BrokerStubReply kite_session(const BrokerRequest& request);
  BrokerStubReply kite_profile(const BrokerRequest& request);
  BrokerStubReply kite_logout(const BrokerRequest& request);
  BrokerStubReply dialog(const BrokerRequest& request, const std::string& broker);
  BrokerStubReply upstox_token(const BrokerRequest& request);
  BrokerStubReply fyers_validate(const BrokerRequest& request);
  BrokerStubReply fyers_profile(const BrokerRequest& request);
  std::string new_code(const std::string& broker, const std::string& api_key);
  std::string new_token(const std::string& broker, const std::string& api_key, const std::string& account_id);
  const BrokerApp* find_app(const std::string& broker, const std::string& api_key) const;

  std::vector<Listener> listeners_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  ReplyScripts<BrokerStubReply> scripts_;
  std::vector<BrokerRequest> recorded_;
  std::map<std::pair<std::string, std::string>, BrokerApp> apps_;  // (broker, api key)
  std::map<std::string, Code> codes_;
  std::map<std::string, Token> tokens_;
  std::size_t trap_hits_ = 0;
  std::uint64_t release_generation_ = 0;
  std::size_t issued_ = 0;
};

}  // namespace corvane::test
