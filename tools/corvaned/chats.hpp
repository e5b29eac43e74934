#pragma once
// The chats the stand-in holds: each session has its own conversation (a canned
// session its canned one), a message answered here joins its session's history and
// brings a new session into the list, and a deleted or cleared session is gone.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvaned {

// Records a message of `session` and its reply, sent at `at` (Unix seconds).
void record_turn(const std::string& session, const std::string& message, const std::string& reply, std::int64_t at);

// Forgets `session`: its history and its row in the list.
void forget_session(const std::string& session);

// The session list answer: `listed` (the canned answer's body) without the forgotten
// sessions and with the ones talked in here, the latest first.
nlohmann::json chat_sessions(nlohmann::json listed);

// A page of `session`'s history: its canned conversation (`canned`, the canned answer's
// body, or null when the session has none) followed by what was said here, the newest
// `limit` messages older than `before_id`. A session with neither does not exist.
nlohmann::json chat_history(const std::string& session, const nlohmann::json& canned, std::size_t limit,
                            std::optional<std::int64_t> before_id);

}  // namespace corvaned
