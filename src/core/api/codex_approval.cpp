#include "core/api/codex_approval.hpp"

namespace corvane::secrets {

nlohmann::ordered_json codex_approval_json(const CodexApproval& approval) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["status"] = approval.status;
  answer["detail"] = approval.message ? nlohmann::ordered_json(*approval.message) : nlohmann::ordered_json(nullptr);
  answer["expires_at"] =
      approval.expires_at ? nlohmann::ordered_json(*approval.expires_at) : nlohmann::ordered_json(nullptr);
  return answer;
}

}  // namespace corvane::secrets
