/*
 * Keeps chat state in one function-local instance behind a single mutex. record_turn appends user
 * and assistant pairs per session, and forget_session drops a session's recorded messages and
 * marks it forgotten. chat_sessions and chat_history merge that state into canned answer bodies. A
 * forgotten session comes back only when record_turn is called for it again. One id counter is
 * shared by all recorded messages, so later ones get larger ids, which the before_id paging relies
 * on.
 */
#include "chats.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace corvaned {
namespace {

struct Talked {
  std::int64_t created = 0;
  std::string title;                         // its first message, shortened
  nlohmann::json messages = nlohmann::json::array();
};

struct Chats {
  std::mutex mutex;
  std::map<std::string, Talked> talked;  // session -> what was said in it here
  std::set<std::string> forgotten;       // deleted or cleared sessions
  std::int64_t next_id = 1000;           // above every canned message id
};

Chats& chats() {
  static Chats instance;
  return instance;
}

// At most `limit` bytes of `text`'s first line, cut between characters, with "…" when cut.
std::string shortened(const std::string& text, std::size_t limit) {
  // Only the first line counts; with no newline, find gives npos and the whole text is taken.
  auto line = text.substr(0, text.find('\n'));
  if (line.size() <= limit) return line;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\u2026";
}

// A missing or non-integer id counts as 0, so any positive before_id keeps such messages.
std::int64_t id_of(const nlohmann::json& message) {
  return message.is_object() && message.contains("id") && message["id"].is_number_integer() ? message["id"].get<std::int64_t>()
                                                                                           : 0;
}

}  // namespace

void record_turn(const std::string& session, const std::string& message, const std::string& reply, std::int64_t at) {
  auto& state = chats();
  const std::lock_guard lock(state.mutex);
  // Talking in a forgotten session brings it back.
  state.forgotten.erase(session);
  // The creation time and title are taken only from the session's first turn.
  auto [entry, added] = state.talked.try_emplace(session);
  if (added) {
    entry->second.created = at;
    entry->second.title = shortened(message, 48);
  }
  entry->second.messages.push_back({{"id", state.next_id++}, {"role", "user"}, {"content", message}, {"ts", at}});
  entry->second.messages.push_back({{"id", state.next_id++}, {"role", "assistant"}, {"content", reply}, {"ts", at}});
}

void forget_session(const std::string& session) {
  auto& state = chats();
  const std::lock_guard lock(state.mutex);
  state.talked.erase(session);
  state.forgotten.insert(session);
}

nlohmann::json chat_sessions(nlohmann::json listed) {
  if (!listed.is_object() || !listed.contains("sessions") || !listed["sessions"].is_array()) return listed;
  auto& state = chats();
  const std::lock_guard lock(state.mutex);
  auto& rows = listed["sessions"];
  std::vector<nlohmann::json> kept;
  std::set<std::string> seen;
  for (auto& row : rows) {
    const auto id = row.value("id", std::string());
    // Rows with an id in the forgotten set are dropped.
    if (state.forgotten.contains(id)) continue;
    seen.insert(id);
    kept.push_back(std::move(row));
  }
  for (const auto& [id, talked] : state.talked) {
    // Never empty, because record_turn adds two messages each time it creates an entry.
    const auto& last = talked.messages.back();
    auto found = std::find_if(kept.begin(), kept.end(), [&](const nlohmann::json& row) { return row.value("id", std::string()) == id; });
    if (found == kept.end()) {
      // A session talked in here but absent from the canned list gets a new row.
      kept.push_back({{"id", id}, {"title", talked.title}, {"created_ts", talked.created}});
      found = kept.end() - 1;
    }
    (*found)["updated_ts"] = last["ts"];
    (*found)["preview"] = shortened(last["content"].get<std::string>(), 80);
  }
  // The stable sort keeps the canned order among rows without updated_ts, which count as 0 and
  // therefore sort below talked sessions.
  std::stable_sort(kept.begin(), kept.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a.value("updated_ts", std::int64_t{0}) > b.value("updated_ts", std::int64_t{0});
  });
  rows = nlohmann::json(std::move(kept));
  return listed;
}

nlohmann::json chat_history(const std::string& session, const nlohmann::json& canned, std::size_t limit,
                            std::optional<std::int64_t> before_id) {
  auto& state = chats();
  const std::lock_guard lock(state.mutex);
  nlohmann::json all = nlohmann::json::array();
  bool exists = false;
  // A forgotten session's canned messages stay hidden even after it is talked in again; only the
  // new recorded ones show.
  if (!state.forgotten.contains(session) && canned.is_object() && canned.contains("messages") && canned["messages"].is_array()) {
    exists = true;
    for (const auto& message : canned["messages"]) all.push_back(message);
  }
  if (const auto talked = state.talked.find(session); talked != state.talked.end()) {
    exists = true;
    for (const auto& message : talked->second.messages) all.push_back(message);
  }
  std::vector<nlohmann::json> older;
  for (const auto& message : all) {
    if (!before_id || id_of(message) < *before_id) older.push_back(message);
  }
  // Keeps the newest limit messages. For example, 5 older messages with limit 3 give from 2, the
  // page holds messages 2 through 4, and has_more is true.
  const auto from = older.size() > limit ? older.size() - limit : 0;
  nlohmann::json page = nlohmann::json::array();
  for (auto i = from; i < older.size(); ++i) page.push_back(older[i]);
  nlohmann::json answer = {{"ok", true}, {"messages", page}, {"raw_count", page.size()}, {"has_more", from > 0}, {"session_exists", exists}};
  if (!page.empty()) answer["oldest_id"] = id_of(page.front());
  return answer;
}

}  // namespace corvaned
