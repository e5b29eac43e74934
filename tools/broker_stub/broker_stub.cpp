/*
 * Runs one loopback listener for each broker role and answers every request there, either from a
 * reply queued for its route ("role METHOD path") or from a model of each broker's login and token
 * flow. The model keeps registered apps, single-use codes and tokens in shared state under mutex_,
 * and the arrived_ condition wakes waiters when a request is recorded. Paths under /__stub/ are
 * control operations and are not recorded. Requests to /__trap only count hits. Replies that hang
 * hold the connection until release() or reset() bumps the release generation.
 */
#include "broker_stub.hpp"

#include <algorithm>
#include <stdexcept>

#include "crypto/random.hpp"
#include "crypto/sha256.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::test {
namespace {

// Any path beginning with this prefix, on any listener, goes to control() with the prefix removed,
// bypassing recording, scripts and the model.
constexpr std::string_view kControlPrefix = "/__stub/";
// Trap redirects point here; a request to this path is recorded, counted in trap_hits_ and
// answered 200 "trapped", never from a script.
constexpr std::string_view kTrapPath = "/__trap";
// The constructor binds one listener per entry in this order, and broker_role_from_name searches
// only this list.
constexpr BrokerRole kRoles[] = {BrokerRole::KiteApi, BrokerRole::KiteLogin, BrokerRole::UpstoxApi,
                                 BrokerRole::FyersApi};

// Lowers only ASCII A-Z and leaves other bytes as they are; used so header names and Content-Type
// match case-insensitively.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The announced length may differ from what is actually sent: a stalled reply announces its whole
// body and sends none of it.
std::string head_of(const BrokerStubReply& reply, std::size_t length) {
  return stub_reply_head(reply.status, reply.headers, length);
}

// Returns everything after the first '?', or an empty string when there is no query.
std::string query_of(const std::string& target) {
  const auto mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// The first value of each name.
std::map<std::string, std::string> first_values(const url::FormPairs& pairs) {
  // try_emplace keeps the earlier value, so for "a=1&a=2" the name a maps to "1".
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : pairs) values.try_emplace(name, value);
  return values;
}

// Keeps order and duplicates, so callers can demand an exact field list in an exact order.
std::vector<std::string> names_of(const url::FormPairs& pairs) {
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  return names;
}

std::string random_text(std::size_t bytes) {
  auto hex = crypto::random_hex(bytes);
  // A random failure becomes a runtime_error carrying the library's text.
  if (!hex) throw std::runtime_error("broker stub: " + hex.error());
  return *hex;
}

// Kite's error envelope; the default type TokenException is used for authentication refusals.
BrokerStubReply kite_error(int status, std::string message, std::string_view type = "TokenException") {
  return BrokerStubReply::json(status, {{"status", "error"}, {"message", std::move(message)}, {"error_type", type}});
}

// A 302 with an empty body; the location is used as given, without further encoding.
BrokerStubReply found(const std::string& location) {
  auto reply = BrokerStubReply::raw(302, "");
  reply.headers.emplace_back("Location", location);
  return reply;
}

bool is_form(const BrokerRequest& request) {
  const auto type = request.header("Content-Type");
  // A prefix match, so "application/x-www-form-urlencoded; charset=utf-8" still counts as a form.
  return type && lower(*type).starts_with("application/x-www-form-urlencoded");
}

}  // namespace

// These names form the first word of every route; an out-of-range value gives an empty name.
std::string_view broker_role_name(BrokerRole role) {
  switch (role) {
    case BrokerRole::KiteApi: return "kite-api";
    case BrokerRole::KiteLogin: return "kite-login";
    case BrokerRole::UpstoxApi: return "upstox-api";
    case BrokerRole::FyersApi: return "fyers-api";
  }
  return "";
}

// The keys of bases(); they use underscores where the role names use hyphens.
std::string_view broker_role_key(BrokerRole role) {
  switch (role) {
    case BrokerRole::KiteApi: return "kite_api";
    case BrokerRole::KiteLogin: return "kite_login";
    case BrokerRole::UpstoxApi: return "upstox_api";
    case BrokerRole::FyersApi: return "fyers_api";
  }
  return "";
}

std::optional<BrokerRole> broker_role_from_name(std::string_view name) {
  for (auto role : kRoles) {
    if (broker_role_name(role) == name) return role;
  }
  return std::nullopt;
}

// For example, KiteApi, "POST" and "/session/token" give "kite-api POST /session/token"; scripts
// and requests_to match this text exactly, with no query.
std::string broker_route(BrokerRole role, std::string_view method, std::string_view path) {
  return std::string(broker_role_name(role)) + " " + std::string(method) + " " + std::string(path);
}

BrokerStubReply BrokerStubReply::json(int status, const nlohmann::json& body) { return raw(status, body.dump()); }

BrokerStubReply BrokerStubReply::raw(int status, std::string body) {
  BrokerStubReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Measures the object with an empty pad, then widens the pad to hit the exact size: {"a":1} dumps
// as {"a":1,"pad":""}, 16 bytes, so bytes=20 gives a 4-space pad and a 20-byte body. A member
// named pad is overwritten, and a size below the bare length throws.
BrokerStubReply BrokerStubReply::padded_json(int status, const nlohmann::json& members, std::size_t bytes) {
  nlohmann::json object = members;
  object["pad"] = "";
  const auto bare = object.dump().size();
  if (bytes < bare) throw std::invalid_argument("padded_json: too few bytes for the members");
  object["pad"] = std::string(bytes - bare, ' ');
  return raw(status, object.dump());
}

BrokerStubReply BrokerStubReply::repeated_member(int status, std::string_view name, const nlohmann::json& first,
                                                 const nlohmann::json& second) {
  // The text is built by hand because a json object cannot hold the same key twice; dumping the
  // name gives it JSON quoting and escaping.
  const auto key = nlohmann::json(std::string(name)).dump();
  return raw(status, "{" + key + ":" + first.dump() + "," + key + ":" + second.dump() + "}");
}

BrokerStubReply BrokerStubReply::hang() {
  BrokerStubReply reply;
  reply.action = Action::Hang;
  return reply;
}

BrokerStubReply BrokerStubReply::head_then_stall(int status, std::size_t announced_length) {
  // The body is spaces only so its size fixes Content-Length; send() never transmits it.
  BrokerStubReply reply = raw(status, std::string(announced_length, ' '));
  reply.action = Action::HeadThenStall;
  return reply;
}

// handle() runs the model for this request, changing its state, and then holds the connection
// instead of answering.
BrokerStubReply BrokerStubReply::act_then_hang() {
  BrokerStubReply reply;
  reply.action = Action::ActThenHang;
  return reply;
}

BrokerStubReply BrokerStubReply::model() {
  BrokerStubReply reply;
  reply.action = Action::Model;
  return reply;
}

BrokerStubReply BrokerStubReply::trickle(int status, std::string body, std::chrono::milliseconds gap) {
  BrokerStubReply reply = raw(status, std::move(body));
  reply.action = Action::Trickle;
  reply.trickle_gap = gap;
  return reply;
}

BrokerStubReply BrokerStubReply::close_without_reply() {
  BrokerStubReply reply;
  reply.action = Action::CloseWithoutReply;
  return reply;
}

// Location is filled in at send time from the answering listener's base, so the redirect points at
// the same role's /__trap.
BrokerStubReply BrokerStubReply::trap_redirect() {
  BrokerStubReply reply;
  reply.action = Action::TrapRedirect;
  reply.status = 302;
  return reply;
}

// Rvalue-qualified so it chains on a factory result, such as hang().after(wait).
BrokerStubReply&& BrokerStubReply::after(std::chrono::milliseconds wait) && {
  delay = wait;
  return std::move(*this);
}

// An unknown action, unreadable common members, a bad "padded" object or a too-small padded size
// each yield nullopt. A trap defaults to status 302, everything else to 200.
std::optional<BrokerStubReply> BrokerStubReply::from_json(const nlohmann::json& description) {
  if (!description.is_object()) return std::nullopt;
  BrokerStubReply reply;
  const auto action = description.value("action", std::string("reply"));
  static const std::map<std::string, Action> kActions = {
      {"reply", Action::Reply},       {"hang", Action::Hang},         {"stall", Action::HeadThenStall},
      {"act-then-hang", Action::ActThenHang}, {"trickle", Action::Trickle}, {"close", Action::CloseWithoutReply},
      {"trap", Action::TrapRedirect},
      {"model", Action::Model}};
  const auto found_action = kActions.find(action);
  if (found_action == kActions.end()) return std::nullopt;
  reply.action = found_action->second;
  if (!read_stub_reply_members(description, reply, reply.action == Action::TrapRedirect ? 302 : 200)) {
    return std::nullopt;
  }
  // "padded" is ignored when "json" is present; a negative byte count is refused before the size_t
  // conversion.
  if (!description.contains("json") && description.contains("padded")) {
    const auto& padded = description["padded"];
    if (!padded.is_object() || !padded.contains("bytes") || !padded["bytes"].is_number_integer() || padded["bytes"].get<long long>() < 0) return std::nullopt;
    try {
      reply.body = padded_json(reply.status, padded.value("members", nlohmann::json::object()),
                               padded["bytes"].get<std::size_t>())
                       .body;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // For a stall, "bytes" replaces the body with that many spaces, so only the announced length
  // matters.
  if (reply.action == Action::HeadThenStall && description.contains("bytes")) {
    reply.body = std::string(description.value("bytes", std::size_t{0}), ' ');
  }
  // Read for every action, though only Trickle uses the gap.
  reply.trickle_gap = std::chrono::milliseconds(description.value("gap_ms", 0));
  return reply;
}

// The target up to the first '?', or the whole target when there is no query.
std::string BrokerRequest::path() const { return target.substr(0, target.find('?')); }

std::string BrokerRequest::route() const { return broker_route(role, method, path()); }

// Header names compare case-insensitively, and the first match wins over later duplicates.
std::optional<std::string> BrokerRequest::header(std::string_view name) const {
  const auto wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

// The arrival time is given as milliseconds since its clock's epoch.
nlohmann::json BrokerRequest::to_json() const {
  nlohmann::json header_list = nlohmann::json::array();
  for (const auto& [name, value] : headers) header_list.push_back({name, value});
  return {{"role", broker_role_name(role)},
          {"method", method},
          {"target", target},
          {"headers", header_list},
          {"body", body},
          {"flagged", flagged},
          {"arrived_ms", std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count()}};
}

// Every listener is bound before any is started, and the first failed bind throws. The handlers
// capture this, so the stub must stay at one address while its servers run.
BrokerStub::BrokerStub() {
  for (auto role : kRoles) {
    auto bound = acceptance::StubServer::bind_loopback();
    if (!bound) throw std::runtime_error("broker stub: " + bound.error());
    listeners_.push_back(Listener{role, std::move(*bound)});
  }
  for (auto& listener : listeners_) {
    const auto role = listener.role;
    listener.server->start([this, role](const acceptance::StubRequest& request, acceptance::StubConnection& connection) {
      handle(role, request, connection);
    });
  }
}

// Stopping first keeps handlers, which use this object's members, from running while those members
// are destroyed.
BrokerStub::~BrokerStub() { stop(); }

void BrokerStub::stop() {
  for (auto& listener : listeners_) listener.server->stop();
}

// An empty base, or port 0 below, means no listener has that role.
std::string BrokerStub::base(BrokerRole role) const {
  for (const auto& listener : listeners_) {
    if (listener.role == role) return listener.server->base();
  }
  return {};
}

std::uint16_t BrokerStub::port(BrokerRole role) const {
  for (const auto& listener : listeners_) {
    if (listener.role == role) return listener.server->port();
  }
  return 0;
}

nlohmann::json BrokerStub::bases() const {
  nlohmann::json out = nlohmann::json::object();
  for (auto role : kRoles) out[std::string(broker_role_key(role))] = base(role);
  return out;
}

void BrokerStub::register_app(BrokerApp app) {
  // A Zerodha app without a redirect gets the default Kite redirect. Registering the same broker
  // and api_key again replaces the app, but codes and tokens already issued stay.
  if (app.broker == "zerodha" && app.redirect_uri.empty()) app.redirect_uri = std::string(kDefaultKiteRedirect);
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(app.broker, app.api_key);
  apps_[key] = std::move(app);
}

// Throws invalid_argument for an unregistered app. Otherwise it mints a live token, as a completed
// exchange would, without any code.
std::string BrokerStub::issue_token(const std::string& broker, const std::string& api_key) {
  std::lock_guard lock(mutex_);
  const auto* app = find_app(broker, api_key);
  if (!app) throw std::invalid_argument("broker stub: no app " + broker + "/" + api_key);
  return new_token(broker, api_key, app->account_id);
}

bool BrokerStub::token_live(const std::string& broker, const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto found = tokens_.find(token);
  // The token must also belong to the given broker, so the same string cannot pass for another
  // broker.
  return found != tokens_.end() && found->second.broker == broker && found->second.live;
}

void BrokerStub::push(const std::string& route, BrokerStubReply reply) {
  std::lock_guard lock(mutex_);
  scripts_.push(route, std::move(reply));
}

void BrokerStub::set_default(const std::string& route, BrokerStubReply reply) {
  std::lock_guard lock(mutex_);
  scripts_.set_default(route, std::move(reply));
}

// Every connection held in hold_until_released sees the new generation within about 20 ms and
// ends. Hangs that start later wait for the next bump.
void BrokerStub::release() {
  std::lock_guard lock(mutex_);
  ++release_generation_;
}

std::vector<BrokerRequest> BrokerStub::requests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

// requests() copies the log under the lock, and the filtering runs on that copy without it.
std::vector<BrokerRequest> BrokerStub::requests_to(const std::string& route) const {
  std::vector<BrokerRequest> found;
  for (auto& request : requests()) {
    if (request.route() == route) found.push_back(std::move(request));
  }
  return found;
}

std::size_t BrokerStub::trap_hits() const {
  std::lock_guard lock(mutex_);
  return trap_hits_;
}

std::size_t BrokerStub::flagged_requests() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(recorded_.begin(), recorded_.end(), [](const auto& r) { return r.flagged; }));
}

// Pass the number of requests to the route already seen (0 waits for the first); returns false if
// the limit passes first.
bool BrokerStub::wait_for_request(const std::string& route, std::size_t seen, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(recorded_.begin(), recorded_.end(),
                                                  [&](const auto& r) { return r.route() == route; })) > seen;
  });
}

// A snapshot of the model for the "state" control, plus the trap hits and the number of flagged
// DELETEs.
nlohmann::json BrokerStub::state() const {
  std::lock_guard lock(mutex_);
  nlohmann::json apps = nlohmann::json::array();
  for (const auto& [key, app] : apps_) {
    apps.push_back({{"broker", app.broker},
                    {"api_key", app.api_key},
                    {"account_id", app.account_id},
                    {"redirect_uri", app.redirect_uri}});
  }
  nlohmann::json codes = nlohmann::json::object();
  for (const auto& [code, entry] : codes_) {
    codes[code] = {{"broker", entry.broker}, {"api_key", entry.api_key}, {"used", entry.used}};
  }
  nlohmann::json tokens = nlohmann::json::object();
  for (const auto& [token, entry] : tokens_) {
    tokens[token] = {{"broker", entry.broker}, {"api_key", entry.api_key}, {"account_id", entry.account_id},
                     {"live", entry.live}};
  }
  return {{"apps", apps}, {"codes", codes}, {"tokens", tokens}, {"trap_hits", trap_hits_},
          {"flagged", std::count_if(recorded_.begin(), recorded_.end(), [](const auto& r) { return r.flagged; })}};
}

// Also bumps the release generation so held connections end, but leaves listeners running and
// issued_ untouched, so later codes and tokens never reuse a number.
void BrokerStub::reset() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  recorded_.clear();
  apps_.clear();
  codes_.clear();
  tokens_.clear();
  trap_hits_ = 0;
  ++release_generation_;
}

// Callers hold mutex_.
const BrokerApp* BrokerStub::find_app(const std::string& broker, const std::string& api_key) const {
  const auto found = apps_.find({broker, api_key});
  return found == apps_.end() ? nullptr : &found->second;
}

std::string BrokerStub::new_code(const std::string& broker, const std::string& api_key) {
  // The counter makes each code unique within the stub, and the random suffix keeps it from being
  // predictable; every new code starts unused.
  std::string code = broker + "-code-" + std::to_string(++issued_) + "-" + random_text(6);
  codes_[code] = Code{broker, api_key, false};
  return code;
}

std::string BrokerStub::new_token(const std::string& broker, const std::string& api_key,
                                  const std::string& account_id) {
  std::string token = broker + "-token-" + std::to_string(++issued_) + "-" + random_text(12);
  tokens_[token] = Token{broker, api_key, account_id, true};
  return token;
}

// Snapshots the generation, then polls every 20 ms without holding the lock, so other requests are
// served meanwhile. It returns when the generation changes or pause_for reports failure.
void BrokerStub::hold_until_released(acceptance::StubConnection& connection) {
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = release_generation_;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (release_generation_ != generation) return;
    }
    if (!connection.pause_for(std::chrono::milliseconds(20))) return;
  }
}

void BrokerStub::send(BrokerRole role, const BrokerStubReply& reply, acceptance::StubConnection& connection) {
  // The delay comes first; if the pause fails, nothing at all is sent.
  if (reply.delay.count() > 0 && !connection.pause_for(reply.delay)) return;
  switch (reply.action) {
    case BrokerStubReply::Action::Reply:
    // A Model reply never reaches this point as Model, because handle() has already replaced it
    // with the model's answer.
    case BrokerStubReply::Action::Model:  // answered by the model before it gets here
      connection.send_all(head_of(reply, reply.body.size()) + reply.body);
      return;
    case BrokerStubReply::Action::Hang:
    case BrokerStubReply::Action::ActThenHang:
      hold_until_released(connection);
      return;
    case BrokerStubReply::Action::HeadThenStall:
      // The head announces the full body length, but the body never follows.
      connection.send_all(head_of(reply, reply.body.size()));
      hold_until_released(connection);
      return;
    case BrokerStubReply::Action::Trickle:
      // One byte per send, with a gap after each byte, including the last.
      if (!connection.send_all(head_of(reply, reply.body.size()))) return;
      for (char byte : reply.body) {
        if (!connection.send_all(std::string_view(&byte, 1))) return;
        if (!connection.pause_for(reply.trickle_gap)) return;
      }
      return;
    case BrokerStubReply::Action::CloseWithoutReply:
      return;
    case BrokerStubReply::Action::TrapRedirect: {
      // Location is this role's own base plus the trap path, so following it is counted by
      // trap_hits_.
      auto redirect = found(base(role) + std::string(kTrapPath));
      redirect.status = reply.status;
      connection.send_all(head_of(redirect, 0));
      return;
    }
  }
}

void BrokerStub::handle(BrokerRole role, const acceptance::StubRequest& raw, acceptance::StubConnection& connection) {
  BrokerRequest request{role, raw.method, raw.target, raw.headers, raw.body, raw.arrived, false};
  const auto path = request.path();
  if (path.starts_with(kControlPrefix)) {
    // A control body that does not parse is treated as null, which every operation needing an
    // object refuses.
    auto body = nlohmann::json::parse(raw.body, nullptr, false);
    if (body.is_discarded()) body = nullptr;
    send(role, control(path.substr(kControlPrefix.size()), body), connection);
    return;
  }
  // A DELETE reaching the Upstox or Fyers listener is flagged; state() and flagged_requests()
  // count these.
  request.flagged = request.method == "DELETE" && (role == BrokerRole::UpstoxApi || role == BrokerRole::FyersApi);

  BrokerStubReply reply;
  {
    // Recording, waking waiters, consuming the script and any model change share one lock. The
    // send comes after unlocking, so a delayed or held reply never blocks other requests.
    std::lock_guard lock(mutex_);
    recorded_.push_back(request);
    arrived_.notify_all();
    if (path == kTrapPath) {
      ++trap_hits_;
      reply = BrokerStubReply::raw(200, "trapped");
    } else {
      // Takes the next scripted reply for this route, if any; none, or a Model entry, falls back
      // to the model.
      const auto scripted = scripts_.next(request.route());
      if (!scripted || scripted->action == BrokerStubReply::Action::Model) {
        reply = model_reply(request);
      } else if (scripted->action == BrokerStubReply::Action::ActThenHang) {
        (void)model_reply(request);
        reply = *scripted;
      } else {
        reply = *scripted;
      }
    }
  }
  send(role, reply, connection);
}

// Dispatches on role, method and path without the query; anything unmatched gets a 404 JSON error.
BrokerStubReply BrokerStub::model_reply(const BrokerRequest& request) {
  const auto path = request.path();
  const auto& method = request.method;
  switch (request.role) {
    case BrokerRole::KiteLogin:
      if (method == "GET" && path == "/connect/login") return kite_login(request);
      break;
    case BrokerRole::KiteApi:
      if (method == "POST" && path == "/session/token") return kite_session(request);
      if (method == "DELETE" && path == "/session/token") return kite_logout(request);
      if (method == "GET" && path == "/user/profile") return kite_profile(request);
      break;
    case BrokerRole::UpstoxApi:
      if (method == "GET" && path == "/v2/login/authorization/dialog") return dialog(request, "upstox");
      if (method == "POST" && path == "/v2/login/authorization/token") return upstox_token(request);
      break;
    case BrokerRole::FyersApi:
      if (method == "GET" && path == "/api/v3/generate-authcode") return dialog(request, "fyers");
      if (method == "POST" && path == "/api/v3/validate-authcode") return fyers_validate(request);
      if (method == "GET" && path == "/api/v3/profile") return fyers_profile(request);
      break;
  }
  return BrokerStubReply::json(404, {{"error", "no such route"}});
}

// Needs v=3 and an api_key registered for zerodha. It redirects to the app's redirect_uri with a
// new request_token, and a nonempty redirect_params is appended verbatim after '&'.
BrokerStubReply BrokerStub::kite_login(const BrokerRequest& request) {
  const auto query = first_values(url::parse_form(query_of(request.target)));
  const auto version = query.find("v");
  const auto key = query.find("api_key");
  if (version == query.end() || version->second != "3" || key == query.end()) {
    return kite_error(400, "Invalid login request.", "InputException");
  }
  const auto* app = find_app("zerodha", key->second);
  if (!app) return kite_error(400, "Invalid api_key.", "InputException");
  std::string location = app->redirect_uri + "?action=login&type=login&status=success&request_token=" +
                         new_code("zerodha", app->api_key);
  if (auto extra = query.find("redirect_params"); extra != query.end() && !extra->second.empty()) {
    location += "&" + extra->second;
  }
  return found(location);
}

BrokerStubReply BrokerStub::kite_session(const BrokerRequest& request) {
  // A missing header is nullopt, which also differs from "3", so it is refused.
  if (request.header("X-Kite-Version") != "3") return kite_error(403, "Missing X-Kite-Version.");
  if (!is_form(request)) return kite_error(403, "Expected a form body.");
  const auto pairs = url::parse_form(request.body);
  // Exactly these three fields, in this order; any extra, missing or reordered field is refused.
  if (names_of(pairs) != std::vector<std::string>{"api_key", "request_token", "checksum"}) {
    return kite_error(403, "Expected api_key, request_token and checksum.");
  }
  const auto& key = pairs[0].second;
  const auto& code = pairs[1].second;
  const auto* app = find_app("zerodha", key);
  if (!app) return kite_error(403, "Invalid api_key.");
  // The checksum must be the SHA-256 hex of api_key, request_token and api_secret concatenated
  // with no separator.
  if (pairs[2].second != crypto::sha256_hex(key + code + app->api_secret)) {
    return kite_error(403, "Invalid checksum.");
  }
  // A code works once, for zerodha and the same api_key; using it marks it spent before the token
  // is minted.
  auto issued = codes_.find(code);
  if (issued == codes_.end() || issued->second.used || issued->second.broker != "zerodha" ||
      issued->second.api_key != key) {
    return kite_error(403, "Token is invalid or has expired.");
  }
  issued->second.used = true;
  const auto token = new_token("zerodha", key, app->account_id);
  return BrokerStubReply::json(200, {{"status", "success"},
                                     {"data",
                                      {{"user_id", app->account_id},
                                       {"access_token", token},
                                       {"api_key", key},
                                       {"user_type", "individual"}}}});
}

BrokerStubReply BrokerStub::kite_profile(const BrokerRequest& request) {
  if (request.header("X-Kite-Version") != "3") return kite_error(403, "Missing X-Kite-Version.");
  // Accepts only "token <api_key>:<access_token>" for a live Zerodha token, found by a linear
  // scan.
  const auto authorization = request.header("Authorization").value_or("");
  for (const auto& [token, entry] : tokens_) {
    if (entry.broker == "zerodha" && entry.live && authorization == "token " + entry.api_key + ":" + token) {
      return BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"user_id", entry.account_id}}}});
    }
  }
  return kite_error(403, "Incorrect `api_key` or `access_token`.");
}

// api_key and access_token come from the query, and a missing one becomes empty; the Authorization
// header must repeat both exactly.
BrokerStubReply BrokerStub::kite_logout(const BrokerRequest& request) {
  const auto query = first_values(url::parse_form(query_of(request.target)));
  const auto key = query.contains("api_key") ? query.at("api_key") : std::string();
  const auto token = query.contains("access_token") ? query.at("access_token") : std::string();
  if (request.header("X-Kite-Version") != "3" ||
      request.header("Authorization") != "token " + key + ":" + token) {
    return kite_error(400, "Missing or mismatched headers.", "InputException");
  }
  auto found_token = tokens_.find(token);
  if (found_token == tokens_.end() || !found_token->second.live || found_token->second.broker != "zerodha" ||
      found_token->second.api_key != key) {
    return kite_error(403, "Incorrect `api_key` or `access_token`.");
  }
  // A logged-out token stays listed but dead, so profile and token_live refuse it afterwards.
  found_token->second.live = false;
  return BrokerStubReply::json(200, {{"status", "success"}, {"data", true}});
}

// Shared by Upstox and Fyers. The client_id must be registered for the broker, response_type must
// be "code", and redirect_uri must equal the registered one. state is echoed back, empty if
// absent.
BrokerStubReply BrokerStub::dialog(const BrokerRequest& request, const std::string& broker) {
  const auto query = first_values(url::parse_form(query_of(request.target)));
  auto value = [&](const char* name) { return query.contains(name) ? query.at(name) : std::string(); };
  const auto* app = find_app(broker, value("client_id"));
  if (!app || value("response_type") != "code" || value("redirect_uri") != app->redirect_uri) {
    return BrokerStubReply::json(400, {{"error", "invalid authorization request"}});
  }
  const auto code = new_code(broker, app->api_key);
  url::FormPairs back = broker == "fyers"
                            ? url::FormPairs{{"s", "ok"}, {"code", "200"}, {"auth_code", code}, {"state", value("state")}}
                            : url::FormPairs{{"code", code}, {"state", value("state")}};
  return found(app->redirect_uri + "?" + url::serialize_form(back));
}

BrokerStubReply BrokerStub::upstox_token(const BrokerRequest& request) {
  // Every failure gets this same 401, so a caller cannot tell which check failed.
  const auto refused = BrokerStubReply::json(401, {{"status", "error"}, {"errors", {{{"message", "Invalid"}}}}});
  if (!is_form(request)) return refused;
  const auto pairs = url::parse_form(request.body);
  // Exactly these five fields, in this order, are required.
  if (names_of(pairs) != std::vector<std::string>{"client_id", "client_secret", "code", "redirect_uri", "grant_type"}) {
    return refused;
  }
  const auto* app = find_app("upstox", pairs[0].second);
  if (!app || pairs[1].second != app->api_secret || pairs[3].second != app->redirect_uri ||
      pairs[4].second != "authorization_code") {
    return refused;
  }
  auto issued = codes_.find(pairs[2].second);
  if (issued == codes_.end() || issued->second.used || issued->second.broker != "upstox" ||
      issued->second.api_key != app->api_key) {
    return refused;
  }
  issued->second.used = true;
  return BrokerStubReply::json(200, {{"user_id", app->account_id},
                                     {"access_token", new_token("upstox", app->api_key, app->account_id)}});
}

BrokerStubReply BrokerStub::fyers_validate(const BrokerRequest& request) {
  // Fyers refusals come with HTTP 200 and the error only in the body.
  const auto refused = BrokerStubReply::json(200, {{"s", "error"}, {"code", -413}, {"message", "Invalid auth code."}});
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("appIdHash") || !body["appIdHash"].is_string() || !body.contains("code") ||
      !body["code"].is_string() || body.value("grant_type", nlohmann::json()) != "authorization_code") {
    return refused;
  }
  const auto hash = body["appIdHash"].get<std::string>();
  auto issued = codes_.find(body["code"].get<std::string>());
  if (issued == codes_.end() || issued->second.used || issued->second.broker != "fyers") return refused;
  // The app is found through the code's api_key, and appIdHash must be the SHA-256 hex of
  // "api_key:api_secret".
  const auto* app = find_app("fyers", issued->second.api_key);
  if (!app || hash != crypto::sha256_hex(app->api_key + ":" + app->api_secret)) return refused;
  issued->second.used = true;
  return BrokerStubReply::json(200, {{"s", "ok"}, {"code", 200}, {"access_token", new_token("fyers", app->api_key, app->account_id)}});
}

BrokerStubReply BrokerStub::fyers_profile(const BrokerRequest& request) {
  const auto authorization = request.header("Authorization").value_or("");
  for (const auto& [token, entry] : tokens_) {
    // Fyers expects "<api_key>:<token>" with no "token " prefix, unlike Kite.
    if (entry.broker == "fyers" && entry.live && authorization == entry.api_key + ":" + token) {
      return BrokerStubReply::json(200, {{"s", "ok"}, {"code", 200}, {"data", {{"fy_id", entry.account_id}}}});
    }
  }
  return BrokerStubReply::json(401, {{"s", "error"}, {"code", -16}, {"message", "Could not authenticate the user."}});
}

BrokerStubReply BrokerStub::control(const std::string& operation, const nlohmann::json& body) {
  // A missing or non-string member reads as an empty string.
  auto text = [&](const char* name) {
    return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                                : std::string();
  };
  if (operation == "register" && body.is_object()) {
    const auto broker = text("broker");
    if (broker != "zerodha" && broker != "upstox" && broker != "fyers") {
      return BrokerStubReply::json(400, {{"error", "unknown broker"}});
    }
    // Missing fields register as empty strings; only the broker name is checked.
    register_app({broker, text("api_key"), text("api_secret"), text("account_id"), text("redirect_uri")});
    return BrokerStubReply::raw(204, "");
  }
  if (operation == "issue" && body.is_object()) {
    try {
      // An unknown app's exception becomes a 400 carrying its message.
      return BrokerStubReply::json(200, {{"token", issue_token(text("broker"), text("api_key"))}});
    } catch (const std::exception& failure) {
      return BrokerStubReply::json(400, {{"error", failure.what()}});
    }
  }
  if (operation == "script" && body.is_object() && body.contains("route") && body["route"].is_string()) {
    std::lock_guard lock(mutex_);
    // Scripting takes the lock directly; a description that cannot be read is reported as 400 with
    // the returned text.
    const auto unreadable = scripts_.script(body["route"].get<std::string>(), body, &BrokerStubReply::from_json);
    return unreadable ? BrokerStubReply::json(400, {{"error", *unreadable}}) : BrokerStubReply::raw(204, "");
  }
  if (operation == "log") {
    nlohmann::json list = nlohmann::json::array();
    // requests() takes the lock itself, so none is held here.
    for (const auto& request : requests()) list.push_back(request.to_json());
    return BrokerStubReply::json(200, {{"requests", list}});
  }
  if (operation == "state") return BrokerStubReply::json(200, state());
  if (operation == "release") {
    release();
    return BrokerStubReply::raw(204, "");
  }
  if (operation == "reset") {
    reset();
    return BrokerStubReply::raw(204, "");
  }
  if (operation == "wait" && body.is_object() && body.contains("route") && body["route"].is_string()) {
    // seen defaults to 0, and limit_ms defaults to 4000 and is capped at 4000, so one control call
    // waits at most four seconds.
    const bool arrived = wait_for_request(body["route"].get<std::string>(), body.value("seen", std::size_t{0}),
                                          std::chrono::milliseconds(std::min(body.value("limit_ms", 4000), 4000)));
    return BrokerStubReply::json(200, {{"arrived", arrived}});
  }
  return BrokerStubReply::json(400, {{"error", "unknown stub operation"}});
}

}  // namespace corvane::test
