#pragma once
// Bringing a running core in step with the vault after a change: the rebuilt
// hydration payload (with the names it must forget), or the immediate drop of
// one credential. With no core ready nothing is sent.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "core/core_record.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kSecretsChangedEvent = "secrets://changed";

// The names a core forgets when `name` is deleted or paused: the name, and the
// voice model with the voice key.
std::vector<std::string> core_drop_names(std::string_view name);

// Merges a drop map into the payload's "drop": new names follow in the given
// order, a name already there is not repeated. Anything not an object is left alone.
void merge_drop_map(nlohmann::json& payload, const nlohmann::json& drop);

// Rebuilds and sends the payload to a ready core, audits the outcome and
// emits "secrets://changed"; success at once with no core ready.
boost::asio::awaitable<std::expected<void, std::string>> rehydrate_core_secrets(
    AppHandle app, std::optional<nlohmann::json> drop);

// {"drop": {scope: core_drop_names(name)}}; the refusal text unchanged.
boost::asio::awaitable<std::expected<void, std::string>> post_core_drop(core::CoreConnection connection,
                                                                        std::string scope, std::string name);

}  // namespace corvane::secrets
