#pragma once
// The Codex approval as the commands answer it. Reading it from the core and the
// activation rule live with the core rehydration.
#include <nlohmann/json.hpp>

#include "core/api/core_rehydration.hpp"
#include "json/page_json.hpp"

namespace corvane::secrets {

// {"status", "detail", "expires_at"} in this order.
PageJson codex_approval_json(const CodexApproval& approval);

}  // namespace corvane::secrets
