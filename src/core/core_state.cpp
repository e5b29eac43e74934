/*
 * Builds, registers and looks up the core's managed state record, with timing taken from the
 * built-in contract.
 */
#include "core/core_state.hpp"

namespace corvane::core {

std::shared_ptr<CoreState> build_core_state() { return std::make_shared<CoreState>(built_in_core_timing()); }

void register_core_state(StateStore& store) { store.manage(build_core_state()); }

CoreState& core_state(const AppHandle& app) { return app->state().require<CoreState>(); }

}  // namespace corvane::core
