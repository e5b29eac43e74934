#include "secrets/codex_approval.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include "core/core_connection_gate.hpp"
#include "core/loopback_client.hpp"
#include "ops/control_api.hpp"

namespace corvane::secrets {
namespace {

// A status string outside this list is refused as unavailable rather than passed on.
constexpr std::array<std::string_view, 5> kStatuses = {"signed_out", "pending", "approved", "expired", "failed"};
constexpr std::chrono::seconds kFastDeadline{12};
constexpr std::uint64_t kStatusReplyLimit = 1024 * 1024;

// Only expired and failed carry a user-facing detail; every other state gets a null "detail" in
// the JSON.
std::optional<std::string> message_of(std::string_view status) {
  if (status == "expired") return "Approval expired or needs renewal. Sign in again.";
  if (status == "failed") return "Approval could not be completed or saved. Try again.";
  return std::nullopt;
}

// The host's own call of the core's host-only approval route.
boost::asio::awaitable<std::expected<core::CoreReply, std::string>> fetch_codex_status(
    core::CoreConnection connection) {
  const auto& table = ops::control_api();
  if (!table) co_return std::unexpected(std::string(kApprovalUnavailableText));
  const auto* route = table->find("llm.codexStatus");
  if (!route) co_return std::unexpected(std::string(kApprovalUnavailableText));
  auto target = url::parse("http://127.0.0.1:" + std::to_string(connection.port) + route->path);
  if (!target) co_return std::unexpected(std::string(kApprovalUnavailableText));
  core::LoopbackRequest request{kFastDeadline, route->method, std::move(*target), std::move(connection),
                                std::nullopt, kStatusReplyLimit};
  auto reply = co_await core::send_core_request(std::move(request));
  co_return reply;
}

}  // namespace

std::expected<CodexApproval, std::string> codex_approval_from_reply(std::uint16_t status, std::string_view body) {
  // Every rejected reply gets the same sentence, whatever the reason.
  const auto unavailable = std::unexpected(std::string(kApprovalUnavailableText));
  if (status != 200) return unavailable;
  // Parsing without exceptions gives a discarded value on bad JSON, and that value fails the
  // object test below.
  const auto data = nlohmann::json::parse(body, nullptr, false);
  if (!data.is_object()) return unavailable;
  const auto state = data.find("status");
  const auto ok = data.find("ok");
  // The reply needs a string "status" and an "ok" equal to true; "ok": false with a valid status
  // is still unavailable.
  if (state == data.end() || !state->is_string() || ok == data.end() || *ok != true) return unavailable;
  const auto text = state->get<std::string>();
  if (std::find(kStatuses.begin(), kStatuses.end(), text) == kStatuses.end()) return unavailable;

  CodexApproval approval{std::nullopt, text, message_of(text)};
  // An expires_at that is not a number, or that overflows to infinity (such as 1e999), is dropped
  // rather than refused.
  if (const auto expires = data.find("expires_at"); expires != data.end() && expires->is_number()) {
    const auto value = expires->get<double>();
    if (std::isfinite(value)) approval.expires_at = value;
  }
  // Only pending needs a deadline: {"ok":true,"status":"pending"} gives the deadline sentence, not
  // an approval.
  if (text == "pending" && !approval.expires_at) return std::unexpected(std::string(kApprovalDeadlineText));
  return approval;
}

boost::asio::awaitable<std::expected<CodexApproval, std::string>> codex_status_query(AppHandle app) {
  auto connection = co_await core::require_core_connection(app);
  if (!connection) co_return std::unexpected(std::move(connection.error()));
  auto reply = co_await fetch_codex_status(std::move(*connection));
  // The transport's own error text is replaced, never shown.
  if (!reply) co_return std::unexpected(std::string(kApprovalUnavailableText));
  co_return codex_approval_from_reply(reply->status, reply->body);
}

std::expected<void, std::string> require_codex_approval(std::string_view status) {
  // Only an exact match passes; "Approved" and "pending" both refuse activation.
  if (status == "approved") return {};
  return std::unexpected(std::string(kCodexApprovalNeededText));
}

nlohmann::ordered_json codex_approval_json(const CodexApproval& approval) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["status"] = approval.status;
  // Absent optionals become JSON null, so all three keys are always present.
  answer["detail"] = approval.message ? nlohmann::ordered_json(*approval.message) : nlohmann::ordered_json(nullptr);
  answer["expires_at"] =
      approval.expires_at ? nlohmann::ordered_json(*approval.expires_at) : nlohmann::ordered_json(nullptr);
  return answer;
}

}  // namespace corvane::secrets
