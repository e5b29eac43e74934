/*
 * Runs a loopback HTTP server that plays the account service for tests, and every request goes to
 * handle. Paths under /__stub/ are control operations that script replies, toggle stateful mode,
 * manage tokens or return the record. Any other request is recorded; a POST takes the next
 * scripted reply for its path, else a stateful reply. Otherwise answer_acceptance_request answers
 * it. StubReply describes what to send, including hanging, stalling after the head or closing
 * without a reply, and send_stub_reply carries it out. mutex_ guards the scripts, the record, the
 * tokens, the counter and the stateful flag, because handle runs alongside the public methods.
 */
#include "scripted_account_stub.hpp"

#include <stdexcept>

#include "diagnostics/account_stub.hpp"

namespace corvane::test {
namespace {

constexpr std::string_view kControlPrefix = "/__stub/";

// Drops the query so that scripts and records match on the path alone; a target without '?' comes
// back whole.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

std::string head_of(const StubReply& reply, std::size_t length) {
  return stub_reply_head(reply.status, reply.headers, length);
}

// Seconds since the Unix epoch by system_clock, used for the session expiry.
std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

StubReply StubReply::json(int status, const nlohmann::json& body) { return raw(status, body.dump()); }
StubReply StubReply::empty(int status) { return raw(status, ""); }
StubReply StubReply::raw(int status, std::string body) {
  StubReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}
StubReply StubReply::hang() {
  StubReply reply;
  reply.action = Action::Hang;
  return reply;
}
// The body is announced_length spaces only so that the head announces that length; the body itself
// is never sent.
StubReply StubReply::head_then_stall(int status, std::size_t announced_length) {
  StubReply reply = raw(status, std::string(announced_length, ' '));
  reply.action = Action::HeadThenStall;
  return reply;
}
StubReply StubReply::close_without_reply() {
  StubReply reply;
  reply.action = Action::CloseWithoutReply;
  return reply;
}
// Rvalue-only so that it chains onto a factory call, e.g. StubReply::hang().after(500ms).
StubReply&& StubReply::after(std::chrono::milliseconds wait) && {
  delay = wait;
  return std::move(*this);
}

// A non-object description or an unknown action gives nullopt, and a missing action means a normal
// reply. The remaining members are read by read_stub_reply_members, and its failure also rejects
// the description.
std::optional<StubReply> StubReply::from_json(const nlohmann::json& description) {
  if (!description.is_object()) return std::nullopt;
  StubReply reply;
  const auto action = description.value("action", std::string("reply"));
  if (action == "hang") reply.action = Action::Hang;
  else if (action == "stall") reply.action = Action::HeadThenStall;
  else if (action == "close") reply.action = Action::CloseWithoutReply;
  else if (action != "reply") return std::nullopt;
  if (!read_stub_reply_members(description, reply)) return std::nullopt;
  return reply;
}

nlohmann::json RecordedRequest::to_json() const {
  nlohmann::json header_list = nlohmann::json::array();
  // Headers become a list of two-element arrays, which keeps whatever pairs headers holds in their
  // order.
  for (const auto& [name, value] : headers) header_list.push_back({name, value});
  return {{"method", method},
          {"target", target},
          {"headers", header_list},
          {"body", body},
          {"json", json},
          {"arrived_ms", std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count()}};
}

void send_stub_reply(const StubReply& reply, acceptance::StubConnection& connection) {
  // The delay is waited out first; if pause_for returns false, nothing at all is sent.
  if (reply.delay.count() > 0 && !connection.pause_for(reply.delay)) return;
  switch (reply.action) {
    case StubReply::Action::Reply:
      connection.send_all(head_of(reply, reply.body.size()) + reply.body);
      return;
    case StubReply::Action::Hang:
      connection.hold_open();
      return;
    case StubReply::Action::HeadThenStall:
      // Only the head goes out, announcing the full body length, and then the connection is held,
      // so the client waits for bytes that never come.
      connection.send_all(head_of(reply, reply.body.size()));
      connection.hold_open();
      return;
    // Nothing is written for this action.
    case StubReply::Action::CloseWithoutReply:
      return;
  }
}

ScriptedAccountStub::ScriptedAccountStub() {
  // Binding happens in the constructor, so base() is usable as soon as the object exists; a bind
  // failure throws with the server's message.
  auto bound = acceptance::StubServer::bind_loopback();
  if (!bound) throw std::runtime_error("account stub: " + bound.error());
  server_ = std::move(*bound);
  // The handler captures this, so the server must stop before the members go; the destructor body
  // calls stop before any member is destroyed.
  server_->start([this](const acceptance::StubRequest& request, acceptance::StubConnection& connection) {
    handle(request, connection);
  });
}

ScriptedAccountStub::~ScriptedAccountStub() { stop(); }

std::string ScriptedAccountStub::base() const { return server_->base(); }

void ScriptedAccountStub::stop() { server_->stop(); }

void ScriptedAccountStub::push(const std::string& path, StubReply reply) {
  std::lock_guard lock(mutex_);
  scripts_.push(path, std::move(reply));
}

void ScriptedAccountStub::set_default(const std::string& path, StubReply reply) {
  std::lock_guard lock(mutex_);
  scripts_.set_default(path, std::move(reply));
}

// Returns a copy taken under the lock, so callers can read it while new requests keep arriving.
std::vector<RecordedRequest> ScriptedAccountStub::requests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

std::vector<RecordedRequest> ScriptedAccountStub::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> found;
  // Iterates a temporary copy, so moving out of its elements is harmless and no lock is held while
  // filtering.
  for (auto& request : requests()) {
    if (path_of(request.target) == path) found.push_back(std::move(request));
  }
  return found;
}

void ScriptedAccountStub::set_stateful(bool on) {
  std::lock_guard lock(mutex_);
  stateful_ = on;
}

void ScriptedAccountStub::add_live_token(const std::string& token, StubAccount account) {
  std::lock_guard lock(mutex_);
  live_tokens_[token] = std::move(account);
}

std::string ScriptedAccountStub::issue_token(StubAccount account) {
  std::lock_guard lock(mutex_);
  // The counter is shared with password sign-ins: the first token is stub-token-1, and a sign-in
  // after it gets stub-token-2.
  std::string token = "stub-token-" + std::to_string(++issued_);
  live_tokens_[token] = std::move(account);
  return token;
}

bool ScriptedAccountStub::is_live(const std::string& token) const {
  std::lock_guard lock(mutex_);
  return live_tokens_.contains(token);
}

// issued_ is not reset, so tokens handed out after a reset never reuse earlier names.
void ScriptedAccountStub::reset() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  recorded_.clear();
  live_tokens_.clear();
  stateful_ = false;
}

// Any e-mail with any password signs in (or up) as itself; the other intents only say "sent".
StubReply ScriptedAccountStub::password_reply(const nlohmann::json& body) {
  // A missing or non-string member reads as an empty string, so a body that is not an object fails
  // the e-mail check.
  const auto text = [&](const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                             : std::string();
  };
  const auto intent = text("intent");
  const auto email = text("email");
  // The only check on the address is that it contains an '@'.
  if (email.empty() || email.find('@') == std::string::npos) {
    return StubReply::json(400, {{"message", "Enter your e-mail address."}});
  }
  // Any other intent, including a missing one, gets 202 and issues no token.
  if (intent != "signin" && intent != "signup") return StubReply::json(202, {{"message", "Check your mail."}});
  std::string token = "stub-token-" + std::to_string(++issued_);
  live_tokens_[token] = StubAccount{email, "email"};
  return StubReply::json(200, {{"token", token}, {"email", email}});
}

// Runs under mutex_, which handle takes, so it uses stateful_, issued_ and live_tokens_ without
// locking.
std::optional<StubReply> ScriptedAccountStub::stateful_reply(const std::string& path, const nlohmann::json& body) {
  if (!stateful_) return std::nullopt;
  if (path == "/v1/auth/password") return password_reply(body);
  // Only these four auth paths get stateful answers; any other path returns nullopt, so handle
  // falls back to the default answers.
  if (path != "/v1/auth/session" && path != "/v1/auth/logout" && path != "/v1/auth/delete") return std::nullopt;
  const auto token = body.is_object() && body.contains("token") && body["token"].is_string()
                         ? body["token"].get<std::string>()
                         : std::string();
  const auto live = live_tokens_.find(token);
  // A missing, non-string or unknown token gets 401 on all three token paths.
  if (live == live_tokens_.end()) return StubReply::empty(401);
  if (path == "/v1/auth/session") {
    // The session reports an expiry one day (86400 seconds) from now.
    return StubReply::json(200, {{"provider", live->second.provider},
                                 {"email", live->second.email},
                                 {"expires_at", unix_seconds() + 86400}});
  }
  if (path == "/v1/auth/logout") {
    live_tokens_.erase(live);
    return StubReply::empty(204);
  }
  // Deleting an account ends every session it has.
  const auto email = live->second.email;
  std::erase_if(live_tokens_, [&](const auto& entry) { return entry.second.email == email; });
  return StubReply::empty(204);
}

StubReply ScriptedAccountStub::control(const std::string& path, const nlohmann::json& body) {
  // handle only calls this after the prefix has matched, so the rest names the operation, e.g.
  // /__stub/reset gives "reset".
  const auto operation = path.substr(kControlPrefix.size());
  // A missing email defaults to empty and a missing provider to google.
  auto account_of = [&] { return StubAccount{body.value("email", std::string()), body.value("provider", std::string("google"))}; };
  if (operation == "requests") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& request : requests()) list.push_back(request.to_json());
    return StubReply::json(200, {{"requests", list}});
  }
  if (operation == "reset") {
    reset();
    return StubReply::empty(204);
  }
  // on defaults to true, so an empty object turns stateful mode on.
  if (operation == "stateful" && body.is_object()) {
    set_stateful(body.value("on", true));
    return StubReply::empty(204);
  }
  if (operation == "tokens" && body.is_object() && body.contains("token") && body["token"].is_string()) {
    add_live_token(body["token"].get<std::string>(), account_of());
    return StubReply::empty(204);
  }
  if (operation == "issue" && body.is_object()) return StubReply::json(200, {{"token", issue_token(account_of())}});
  if (operation == "live" && body.is_object() && body.contains("token") && body["token"].is_string()) {
    return StubReply::json(200, {{"live", is_live(body["token"].get<std::string>())}});
  }
  // This operation takes the lock itself because it calls scripts_ directly; control is entered
  // unlocked, since the other operations call methods that lock on their own. A returned message
  // means the description could not be read, and it is sent back as a 400.
  if (operation == "script" && body.is_object() && body.contains("path") && body["path"].is_string()) {
    std::lock_guard lock(mutex_);
    const auto unreadable = scripts_.script(body["path"].get<std::string>(), body, &StubReply::from_json);
    return unreadable ? StubReply::json(400, {{"error", *unreadable}}) : StubReply::empty(204);
  }
  // Operations given a body of the wrong shape also end up here.
  return StubReply::json(400, {{"error", "unknown stub operation"}});
}

void ScriptedAccountStub::handle(const acceptance::StubRequest& request, acceptance::StubConnection& connection) {
  const auto path = path_of(request.target);
  // Parses without exceptions; an empty body or one that is not JSON becomes null rather than a
  // discarded value.
  auto parsed = nlohmann::json::parse(request.body, nullptr, false);
  if (parsed.is_discarded()) parsed = nullptr;

  // Control requests are neither recorded nor scripted, so they never appear in requests().
  if (path.starts_with(kControlPrefix)) {
    send_stub_reply(control(path, parsed), connection);
    return;
  }

  std::optional<StubReply> reply;
  {
    std::lock_guard lock(mutex_);
    recorded_.push_back(
        RecordedRequest{request.method, request.target, request.headers, request.body, parsed, request.arrived});
    // Only POST requests consult the scripts and stateful mode; requests with other methods are
    // still recorded.
    if (request.method == "POST") {
      reply = scripts_.next(path);
      if (!reply) reply = stateful_reply(path, parsed);
    }
  }
  // The reply is sent after the lock is released, so a delayed or hanging reply does not block
  // other requests or control calls.
  if (reply) {
    send_stub_reply(*reply, connection);
    return;
  }
  // With no scripted or stateful reply, the request gets the default answer from
  // answer_acceptance_request.
  acceptance::answer_acceptance_request(request, connection);
}

}  // namespace corvane::test
