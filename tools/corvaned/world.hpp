#pragma once
// The stand-in's default answers as one world that agrees with itself: a listed
// subject opens its own dossier, a dossier opened here joins the list, a search
// keeps only the listings that match, the engine reports the model the host
// configured and its real uptime, news and market times are as old as they say, and a
// chat or voice answer is about what was asked. It applies only to ops a scenario leaves
// alone: a variant a test picks is served as written.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace corvaned {

// Remembers what the host configured ("/runtime/config"), for the answers that report it.
void remember_runtime_config(const nlohmann::json& body);

// The answer {status, body} of an op this world shapes; nullopt for the others,
// which take their canned answer as it is. `members` are the request's query
// members and body texts (request_members), `body` its JSON body. The times of the
// news, the market-move tracker and the engine state are moved to now unless
// `times_as_written` (a test that pins its own clock to the canned one).
std::optional<std::pair<int, std::string>> world_answer(const std::string& op, const nlohmann::json& members,
                                                        const nlohmann::json& body, bool times_as_written);

}  // namespace corvaned
