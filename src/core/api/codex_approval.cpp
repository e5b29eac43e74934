/*
 * Turns a CodexApproval into the JSON object the commands answer, with null for a missing message
 * or expiry; the message goes under "detail".
 */
#include "core/api/codex_approval.hpp"

namespace corvane::secrets {

PageJson codex_approval_json(const CodexApproval& approval) {
  PageJson answer = PageJson::object();
  answer["status"] = approval.status;
  answer["detail"] = approval.message ? PageJson(*approval.message) : PageJson(nullptr);
  answer["expires_at"] =
      approval.expires_at ? PageJson(*approval.expires_at) : PageJson(nullptr);
  return answer;
}

}  // namespace corvane::secrets
