#pragma once
// Cancelling in-flight core requests. Until core_request registers requests the
// registry is always empty.
#include "app/guarded.hpp"
#include "core/core_record.hpp"

namespace corvane::core {

// Signals every registered request as cancelled.
void cancel_all_core_requests(Guarded<CancelRegistry>& registry);

}  // namespace corvane::core
