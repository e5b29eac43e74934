#include "world.hpp"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "answers.hpp"
#include "chats.hpp"
#include "conversation.hpp"

namespace corvaned {
namespace {

struct Opened {
  std::string subject;
  std::string exchange;
  std::int64_t at = 0;
};

struct World {
  std::mutex mutex;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::map<std::string, nlohmann::json> configured;  // scope -> its values, as the host last set them
  std::vector<Opened> opened;                         // dossiers opened by this process, in order
};

World& world() {
  static World instance;
  return instance;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The canned world was written as of this moment (Friday 13 March 2026, 10:20 UTC, the
// market clock's "now"); its times are served moved by as much as now is later, so a
// story an hour old then is an hour old now and "Last run … ago" tells the truth.
constexpr std::int64_t kWrittenAt = 1773397200;

bool is_time_key(const std::string& key) {
  return key == "as_of" || key.ends_with("_as_of") || key == "ts" || key.ends_with("_ts") || key.ends_with("_at");
}

// A "YYYY-MM-DD" text moves only where it names the day something happened. A period's
// end ("as_of": "2025-03-31" of a fiscal year, "period"), a calendar's validity or a
// results meeting set for a quarter (kept with its period and its "Results on 16 April.")
// are not times of the canned moment and stay as written.
bool is_event_day_key(const std::string& key) {
  return key == "published" || key == "published_at" || key == "when" || key == "date" || key == "session_date" ||
         key == "detected_date" || key == "built_date";
}

// "YYYY-MM-DD", alone or starting a date-time: moved by whole days.
std::optional<std::string> moved_date(const std::string& text, std::int64_t delta) {
  using namespace std::chrono;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  if (text.size() > 10 && text[10] != 'T' && text[10] != ' ') return std::nullopt;
  const year_month_day date{year{std::stoi(text.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                            day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
  if (!date.ok()) return std::nullopt;
  // Noon of that day, moved, names the day it lands on.
  const auto moved = floor<days>(sys_days(date) + hours(12) + seconds(delta));
  const year_month_day landed{moved};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(landed.year()),
                static_cast<unsigned>(landed.month()), static_cast<unsigned>(landed.day()));
  return std::string(buffer) + text.substr(10);
}

void move_times(nlohmann::json& value, std::int64_t delta, const std::string& key = {}) {
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) move_times(member, delta, name);
  } else if (value.is_array()) {
    for (auto& item : value) move_times(item, delta, key);
  } else if (value.is_number_integer() && is_time_key(key)) {
    const auto seconds = value.get<std::int64_t>();
    if (seconds > 1'000'000'000 && seconds < 4'000'000'000) value = seconds + delta;
  } else if (value.is_number_float() && is_time_key(key)) {
    const auto seconds = value.get<double>();
    if (seconds > 1e9 && seconds < 4e9) value = seconds + static_cast<double>(delta);
  } else if (value.is_string() && is_event_day_key(key)) {
    if (auto moved = moved_date(value.get<std::string>(), delta)) value = *moved;
  }
}

// The ops whose answers carry times a user reads as ages: the news, the market-move
// tracker, the engine state, every dossier and every chat, the portfolio (its prices'
// "as of" and its activity), the market data its holdings chart, and when a plugin's or
// a provider's capability was last checked.
bool tells_times(const std::string& op) {
  return op == "news.gather" || op == "news.state" || op == "marketMove.state" || op == "marketMove.report" ||
         op == "state.get" || op.starts_with("research.") || op.starts_with("chat.") || op.starts_with("portfolio.") ||
         op.starts_with("market.") || op.starts_with("plugins.") || op.starts_with("providers.");
}

// How far the canned times move: to now, or nowhere when a test pins its clock to them.
std::int64_t time_shift(bool times_as_written) {
  return times_as_written ? 0 : unix_now() - kWrittenAt;
}

// A canned body with its times moved, when its op tells times.
nlohmann::json moved_to_now(const std::string& op, nlohmann::json body, std::int64_t shift) {
  if (shift != 0 && tells_times(op)) move_times(body, shift);
  return body;
}

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string member(const nlohmann::json& members, const char* name) {
  return members.is_object() && members.contains(name) && members[name].is_string() ? members[name].get<std::string>()
                                                                                    : std::string();
}

// The canned answer named by `variant` ("" for the op's own), parsed, its times moved by `shift`.
std::pair<int, nlohmann::json> canned(const std::string& op, const std::string& variant = {}, std::int64_t shift = 0) {
  const nlohmann::json choices = variant.empty() ? nlohmann::json::object() : nlohmann::json{{op, variant}};
  const auto answer = canned_answer(op, choices);
  if (!answer) return {500, {{"detail", "the stand-in has no answer for " + op}}};
  return {answer->status, moved_to_now(op, nlohmann::json::parse(answer->body), shift)};
}

std::pair<int, std::string> dumped(std::pair<int, nlohmann::json> answer) {
  return {answer.first, answer.second.dump()};
}

// The saved dossiers the list names, each with the variant that holds the whole dossier.
const std::map<std::string, std::string>& listed_dossiers() {
  static const std::map<std::string, std::string> listed = {{"INFY", "infy"}, {"TCS", "tcs"}, {"YESBANK", "invalidated"}};
  return listed;
}

const Opened* opened_dossier(const World& state, const std::string& subject) {
  const auto found = std::find_if(state.opened.begin(), state.opened.end(),
                                  [&](const Opened& entry) { return entry.subject == subject; });
  return found == state.opened.end() ? nullptr : &*found;
}

// A dossier opened here: the canned new dossier, on this subject and exchange, opened when it was.
nlohmann::json new_dossier(const Opened& opened, std::int64_t shift) {
  auto [status, body] = canned("research.state", "hdfcbank-new", shift);
  if (!body.contains("dossier")) return body;
  auto& dossier = body["dossier"];
  if (opened.subject != "HDFCBANK") {
    dossier["subject"] = opened.subject;
    dossier["exchange"] = opened.exchange;
    dossier.erase("sector");
  }
  dossier["opened_at"] = opened.at;
  dossier["created_ts"] = opened.at;
  dossier["updated_ts"] = opened.at;
  return body;
}

std::pair<int, std::string> research_state(const nlohmann::json& members, std::int64_t shift) {
  const auto subject = upper(member(members, "subject"));
  auto& state = world();
  if (subject.empty()) {
    auto [status, body] = canned("research.state", {}, shift);
    const std::lock_guard lock(state.mutex);
    if (status == 200 && body.contains("dossiers") && body["dossiers"].is_array()) {
      for (const auto& opened : state.opened) {
        if (listed_dossiers().contains(opened.subject)) continue;
        auto row = new_dossier(opened, shift)["dossier"];
        row.erase("freshness");
        body["dossiers"].push_back(std::move(row));
      }
    }
    return dumped({status, std::move(body)});
  }
  if (const auto listed = listed_dossiers().find(subject); listed != listed_dossiers().end()) {
    return dumped(canned("research.state", listed->second, shift));
  }
  const std::lock_guard lock(state.mutex);
  if (const auto* opened = opened_dossier(state, subject)) return {200, new_dossier(*opened, shift).dump()};
  return {200, nlohmann::json{{"ok", true}, {"subject", subject}}.dump()};
}

std::pair<int, std::string> research_open(const nlohmann::json& body, std::int64_t shift) {
  const auto subject = upper(member(body, "subject"));
  if (subject.empty()) return {200, R"({"ok":false,"detail":"Choose a company first."})"};
  const auto asked_exchange = upper(member(body, "exchange"));
  auto& state = world();
  const std::lock_guard lock(state.mutex);
  if (listed_dossiers().contains(subject) || opened_dossier(state, subject)) {
    return {200, nlohmann::json{{"ok", true}, {"subject", subject}, {"created", false}}.dump()};
  }
  state.opened.push_back({subject, asked_exchange.empty() ? "NSE" : asked_exchange, unix_now()});
  const auto& opened = state.opened.back();
  auto [status, answer] = canned("research.open", {}, shift);
  auto dossier = new_dossier(opened, shift)["dossier"];
  answer["subject"] = subject;
  answer["created"] = true;
  answer["dossier"] = {{"id", dossier.value("id", nlohmann::json(13))},
                       {"subject", subject},
                       {"exchange", opened.exchange},
                       {"status", "open"},
                       {"stage_cursor", "mandate"},
                       {"revision", 1},
                       {"opened_at", opened.at}};
  // The canned warning is about banks; another subject has none.
  if (subject != "HDFCBANK") answer.erase("prescreen_warning");
  return dumped({status, std::move(answer)});
}

// A request's count member ("limit", "before_id"): decimal digits, at most `digits` of them.
std::optional<std::int64_t> count_member(const nlohmann::json& members, const char* name, std::size_t digits) {
  const auto text = member(members, name);
  if (text.empty() || text.size() > digits || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// The listings whose symbol or name holds the query (any case), at most `limit`.
std::pair<int, std::string> market_search(const nlohmann::json& members) {
  auto [status, body] = canned("market.search");
  const auto query = lower(member(members, "q"));
  const auto limit = static_cast<std::size_t>(count_member(members, "limit", 3).value_or(8));
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& listing : body.value("results", nlohmann::json::array())) {
    if (kept.size() >= limit) break;
    const auto text = lower(listing.value("symbol", std::string()) + " " + listing.value("name", std::string()));
    if (text.find(query) != std::string::npos) kept.push_back(listing);
  }
  body["query"] = member(members, "q");
  body["results"] = std::move(kept);
  return dumped({status, std::move(body)});
}

// A holding's price levels: the canned year (written for INFY) scaled to the holding's own
// price and currency, so the price sits inside its own 52-week range; the 200-day read is
// the canned 200-day one. A subject not held keeps the canned levels.
std::pair<int, std::string> market_levels(const nlohmann::json& members) {
  auto [status, body] = canned("market.levels", member(members, "recent_days") == "200" ? "200-days" : "");
  const auto symbol = upper(member(members, "symbol"));
  const auto exchange = upper(member(members, "exchange"));
  const auto last_close = body.value("last_close", 0.0);
  const auto [overview_status, overview] = canned("portfolio.overview");
  for (const auto& holding : overview.value("holdings", nlohmann::json::array())) {
    if (!holding.is_object() || holding.value("symbol", std::string()) != symbol) continue;
    if (!exchange.empty() && upper(holding.value("exchange", std::string())) != exchange) continue;
    const auto price = holding.contains("price") && holding["price"].is_number() ? holding["price"].get<double>() : 0.0;
    if (price <= 0 || last_close <= 0) break;
    for (const auto* field : {"high_52w", "low_52w", "recent_high", "last_close", "high", "low"}) {
      if (body.contains(field) && body[field].is_number()) body[field] = std::round(body[field].get<double>() * price / last_close * 100) / 100;
    }
    body["currency"] = holding.value("price_currency", holding.value("currency", body.value("currency", std::string("INR"))));
    break;
  }
  return dumped({status, std::move(body)});
}

// The canned falsifier suggestions are computed from Infosys's filings; another subject has none.
std::pair<int, std::string> brief_suggestions(const nlohmann::json& body) {
  if (upper(member(body, "subject")) == "INFY") return dumped(canned("research.briefSuggest"));
  return {200, nlohmann::json{{"ok", true}, {"candidates", nlohmann::json::array()}}.dump()};
}

std::pair<int, std::string> engine_state(std::int64_t shift) {
  auto [status, body] = canned("state.get", {}, shift);
  auto& state = world();
  const std::lock_guard lock(state.mutex);
  body["uptime_s"] = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - state.started).count();
  if (const auto llm = state.configured.find("llm"); llm != state.configured.end() && body.contains("llm")) {
    const auto& values = llm->second;
    if (values.contains("LLM_PROVIDER")) body["llm"]["provider"] = values["LLM_PROVIDER"];
    if (values.contains("LLM_MODEL")) body["llm"]["model"] = values["LLM_MODEL"];
    body["llm"]["key_set"] = values.contains("LLM_API_KEY");
  }
  return dumped({status, std::move(body)});
}

// A dossier's standing as one sentence: a listed one from its row, one opened here at its first stage.
std::optional<std::string> dossier_standing(const std::string& subject) {
  const auto [status, list] = canned("research.state");
  for (const auto& row : list.value("dossiers", nlohmann::json::array())) {
    if (!row.is_object() || row.value("subject", std::string()) != subject) continue;
    const auto state = row.value("status", std::string());
    const auto summary = row.value("verdict_summary", std::string());
    if (state == "complete") return "Its dossier is complete: " + summary;
    if (state == "invalidated") return "Its dossier is on hold: " + summary;
    return "Its dossier is in progress, at the " + row.value("stage_cursor", std::string("first")) + " stage.";
  }
  auto& state = world();
  const std::lock_guard lock(state.mutex);
  if (opened_dossier(state, subject)) return std::string("Its dossier is open; its first stage runs when you press Start.");
  return std::nullopt;
}

std::string today() {
  using namespace std::chrono;
  const year_month_day date{floor<days>(system_clock::now())};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buffer;
}

// A chat session named by a request; the canned one when it names none.
std::string session_of(const nlohmann::json& members, const char* name) {
  const auto session = member(members, name);
  return session.empty() ? "default" : session;
}

std::pair<int, std::string> chat_send(const nlohmann::json& body) {
  const auto message = member(body, "message");
  const auto reply = reply_to(message, dossier_standing, today());
  const auto session = session_of(body, "session_id");
  record_turn(session, message, reply.text, unix_now());
  return {200, nlohmann::json{{"reply", reply.text}, {"turns_used", 1}, {"exit_reason", "complete"}, {"session_id", session}}.dump()};
}

// The canned chat sessions, each with the variant that holds its conversation ("" for the op's own).
const std::map<std::string, std::string>& canned_conversations() {
  static const std::map<std::string, std::string> conversations = {{"default", ""}, {"banks-q4", "banks-q4"}};
  return conversations;
}

std::pair<int, std::string> chat_history_answer(const nlohmann::json& members, std::int64_t shift) {
  const auto session = session_of(members, "session_id");
  nlohmann::json conversation;
  if (const auto found = canned_conversations().find(session); found != canned_conversations().end()) {
    conversation = canned("chat.history", found->second, shift).second;
  }
  const auto limit = static_cast<std::size_t>(count_member(members, "limit", 4).value_or(200));
  return {200, chat_history(session, conversation, limit, count_member(members, "before_id", 18)).dump()};
}

std::pair<int, std::string> voice_turn(const nlohmann::json& body) {
  const auto reply = reply_to(member(body, "transcript"), dossier_standing, today());
  return {200, nlohmann::json{{"ok", true},
                              {"turn_id", member(body, "turn_id")},
                              {"display_text", reply.text},
                              {"speech_text", reply.spoken},
                              {"exit_reason", "answered"},
                              {"warnings", nlohmann::json::array()},
                              {"citations", nlohmann::json::array()},
                              {"data_points", reply.data_points},
                              {"client_actions", nlohmann::json::array()},
                              {"policy", {{"research_only", true}, {"transaction_capability", false}}}}
                   .dump()};
}

}  // namespace

void remember_runtime_config(const nlohmann::json& body) {
  if (!body.is_object()) return;
  auto& state = world();
  const std::lock_guard lock(state.mutex);
  if (const auto set = body.find("set"); set != body.end() && set->is_array()) {
    for (const auto& entry : *set) {
      if (!entry.is_object() || !entry.contains("scope") || !entry["scope"].is_string()) continue;
      if (!entry.contains("values") || !entry["values"].is_object()) continue;
      auto& values = state.configured[entry["scope"].get<std::string>()];
      if (!values.is_object()) values = nlohmann::json::object();
      values.update(entry["values"]);
    }
  }
  if (const auto drop = body.find("drop"); drop != body.end() && drop->is_object()) {
    for (const auto& [scope, names] : drop->items()) {
      const auto values = state.configured.find(scope);
      if (values == state.configured.end() || !names.is_array()) continue;
      for (const auto& name : names) {
        if (name.is_string()) values->second.erase(name.get<std::string>());
      }
    }
  }
}

std::optional<std::pair<int, std::string>> world_answer(const std::string& op, const nlohmann::json& members,
                                                        const nlohmann::json& body, bool times_as_written) {
  const auto shift = time_shift(times_as_written);
  if (op == "research.state") return research_state(members, shift);
  if (op == "research.open") return research_open(body, shift);
  if (op == "market.search") return market_search(members);
  if (op == "market.levels") return market_levels(members);
  if (op == "research.briefSuggest") return brief_suggestions(body);
  if (op == "state.get") return engine_state(shift);
  if (op == "chat.send") return chat_send(body);
  if (op == "chat.sessions") return dumped({200, chat_sessions(canned("chat.sessions", {}, shift).second)});
  if (op == "chat.history") return chat_history_answer(members, shift);
  if (op == "chat.historyClear" || op == "chat.sessionDelete") {
    forget_session(session_of(members, op == "chat.sessionDelete" ? "id" : "session_id"));
    return dumped(canned(op, {}, shift));
  }
  if (op == "voice.turn") return voice_turn(body);
  return std::nullopt;
}

void move_canned_times(const std::string& op, std::string& body, bool times_as_written) {
  const auto shift = time_shift(times_as_written);
  if (shift == 0 || !tells_times(op)) return;
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return;
  body = moved_to_now(op, std::move(parsed), shift).dump();
}

}  // namespace corvaned
