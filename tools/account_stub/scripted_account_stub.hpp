#pragma once
// The account-service stub in test mode. By default it answers exactly as the
// acceptance stub does; a test can queue replies per path (and set a default),
// make the stub hang, stall a body, delay or close without a reply, read every
// request it received, and switch on a stateful service in which only live
// tokens are accepted and an e-mail sign-in with any password issues one. The
// same controls are reachable over HTTP under /__stub/ for other test processes
// (see account_stub/main.cpp).
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/stub_server.hpp"
#include "stub_frame.hpp"

namespace corvane::test {

struct StubReply {
  enum class Action { Reply, Hang, HeadThenStall, CloseWithoutReply };
  Action action = Action::Reply;
  int status = 200;
  StubHeaders headers;  // besides Content-Length and Connection
  std::string body;
  std::chrono::milliseconds delay{0};

  static StubReply json(int status, const nlohmann::json& body);
  static StubReply empty(int status);
  static StubReply raw(int status, std::string body);
  static StubReply hang();
  // The head of a reply whose body of the given length never comes.
  static StubReply head_then_stall(int status, std::size_t announced_length);
  static StubReply close_without_reply();
  StubReply&& after(std::chrono::milliseconds wait) &&;

  // {"action": "reply"|"hang"|"stall"|"close", "status", "headers": [[name, value]...], "body" | "json",
  //  "delay_ms"}.
  static std::optional<StubReply> from_json(const nlohmann::json& description);
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  nlohmann::json json;  // the body parsed, or null
  std::chrono::system_clock::time_point arrived;

  nlohmann::json to_json() const;
};

struct StubAccount {
  std::string email;
  std::string provider = "google";
};

class ScriptedAccountStub {
 public:
  // Listens on 127.0.0.1 with a port chosen by the system; throws std::runtime_error when it cannot.
  ScriptedAccountStub();
  ~ScriptedAccountStub();
  ScriptedAccountStub(const ScriptedAccountStub&) = delete;
  ScriptedAccountStub& operator=(const ScriptedAccountStub&) = delete;

  std::string base() const;
  // Stops serving: held connections are released, later ones refused.
  void stop();

  void push(const std::string& path, StubReply reply);
  void set_default(const std::string& path, StubReply reply);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;

  void set_stateful(bool on);
  void add_live_token(const std::string& token, StubAccount account);
  std::string issue_token(StubAccount account);
  bool is_live(const std::string& token) const;

  // Forgets scripts, records and tokens, and leaves the stateful mode.
  void reset();

 private:
  void handle(const acceptance::StubRequest& request, acceptance::StubConnection& connection);
  std::optional<StubReply> stateful_reply(const std::string& path, const nlohmann::json& body);
  StubReply password_reply(const nlohmann::json& body);  // called with mutex_ held
  StubReply control(const std::string& path, const nlohmann::json& body);

  std::unique_ptr<acceptance::StubServer> server_;
  mutable std::mutex mutex_;
  ReplyScripts<StubReply> scripts_;
  std::vector<RecordedRequest> recorded_;
  bool stateful_ = false;
  std::map<std::string, StubAccount> live_tokens_;
  std::size_t issued_ = 0;
};

// Sends one reply on the connection as the description says.
void send_stub_reply(const StubReply& reply, acceptance::StubConnection& connection);

}  // namespace corvane::test
