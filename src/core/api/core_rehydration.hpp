#pragma once
// Keeping a running core's copy of the credentials in step with the vault: the
// rebuilt payload after a change, the immediate drop of one credential, and the
// Codex approval state read from the core.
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

inline constexpr std::string_view kApprovalUnavailableText = "Approval status unavailable.";
inline constexpr std::string_view kApprovalDeadlineText = "Approval deadline unavailable.";
inline constexpr std::string_view kCodexApprovalRequiredText = "Complete ChatGPT approval before activating Codex.";

struct CodexApproval {
  std::optional<double> expires_at;
  std::string status;  // "signed_out", "pending", "approved", "expired", "failed"
  std::optional<std::string> message;
  bool operator==(const CodexApproval&) const = default;
};

// Merges a drop map into the payload's "drop": new names follow the ones there,
// each name once; anything but two objects leaves the payload alone.
void merge_drop_map(nlohmann::json& payload, const nlohmann::json& drop);

// NAME, then VOICE_GEMINI_MODEL when NAME is VOICE_GEMINI_API_KEY.
std::vector<std::string> core_drop_names(std::string_view name);

// Success at once when no core is ready; else the rebuilt payload is sent and
// "secrets://changed" follows an accepted post.
boost::asio::awaitable<std::expected<void, std::string>> rehydrate_core_secrets(AppHandle app,
                                                                               std::optional<nlohmann::json> drop);

boost::asio::awaitable<std::expected<void, std::string>> post_core_drop(core::CoreConnection connection,
                                                                       std::string scope, std::string name);

// The core's reply to "llm.codexStatus" judged: 200, an object, "ok" true, a known status.
std::expected<CodexApproval, std::string> codex_approval_from_reply(std::uint16_t status, const nlohmann::json& data);

boost::asio::awaitable<std::expected<CodexApproval, std::string>> codex_status_query(AppHandle app);

std::expected<void, std::string> require_codex_approval(std::string_view status);

}  // namespace corvane::secrets
