/*
 * Builds the process's shared AppState using the core's built-in timing contract.
 */
#include "app/app_state.hpp"

namespace corvane {

std::shared_ptr<AppState> build_app_state() { return std::make_shared<AppState>(core::built_in_core_timing()); }

}  // namespace corvane
