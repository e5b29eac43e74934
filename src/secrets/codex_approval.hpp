#pragma once
// The user's ChatGPT approval for the Codex provider, which the research core
// holds: read from a ready core, and the rule that activation needs "approved".
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kApprovalUnavailableText = "Approval status unavailable.";
inline constexpr std::string_view kApprovalDeadlineText = "Approval deadline unavailable.";
inline constexpr std::string_view kCodexApprovalNeededText = "Complete ChatGPT approval before activating Codex.";

struct CodexApproval {
  std::optional<double> expires_at;  // finite only
  std::string status;                // signed_out, pending, approved, expired, failed
  std::optional<std::string> message;
};

// The approval from the core's reply; the user-facing text when the reply does not give one.
std::expected<CodexApproval, std::string> codex_approval_from_reply(std::uint16_t status, std::string_view body);

boost::asio::awaitable<std::expected<CodexApproval, std::string>> codex_status_query(AppHandle app);

std::expected<void, std::string> require_codex_approval(std::string_view status);

// {"status", "detail", "expires_at"} in this order.
nlohmann::ordered_json codex_approval_json(const CodexApproval& approval);

}  // namespace corvane::secrets
