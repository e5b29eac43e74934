#pragma once
// The stand-in's default answers as one world that agrees with itself: a listed
// subject opens its own dossier, a dossier opened here joins the list, a search
// keeps only the listings that match, a holding's price levels hold its own price,
// falsifiers are suggested only from the filings they came from, the engine reports
// the model the host configured and its real uptime, news, market, dossier and chat
// times are as old as they say, a chat or voice answer is about what was asked, and
// each chat session holds its own conversation (chats.hpp). It applies only to ops a
// scenario leaves alone: a variant a test picks is served as written.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace corvaned {

// Remembers what the host configured ("/runtime/config"), for the answers that report it.
void remember_runtime_config(const nlohmann::json& body);

// The answer {status, body} of an op this world shapes; nullopt for the others,
// which take their canned answer (then move_canned_times). `members` are the request's
// query members and body texts (request_members), `body` its JSON body. Canned times
// in it are moved to now unless `times_as_written` (a test that pins its own clock to
// the canned one); times of what happened in this process are its own.
std::optional<std::pair<int, std::string>> world_answer(const std::string& op, const nlohmann::json& members,
                                                        const nlohmann::json& body, bool times_as_written);

// Moves the times of `op`'s canned answer `body` to now, as world_answer does, when the op
// is one whose times a user reads as ages (news, market moves, engine state, dossiers,
// chats): instants by as much as now is later than the canned moment, and the days things
// happened by as many whole days. A period's dates stay. A body that is not JSON is left.
void move_canned_times(const std::string& op, std::string& body, bool times_as_written);

}  // namespace corvaned
