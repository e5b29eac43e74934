/*
 * The function body is empty, so the registry passed in is left untouched.
 */
#include "core/cancel_registry.hpp"

namespace corvane::core {

void cancel_all_core_requests(Guarded<CancelRegistry>&) {}

}  // namespace corvane::core
