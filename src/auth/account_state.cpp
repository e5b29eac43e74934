/*
 * Registers HostState in the state store and fetches it: host_state relies on the store's require,
 * while shared_host_state throws std::logic_error itself when the record is absent.
 */
#include "auth/account_state.hpp"

namespace corvane::auth {

void register_account_state(StateStore& store) { store.manage(std::make_shared<HostState>()); }

HostState& host_state(const AppHandle& app) { return app->state().require<HostState>(); }

std::shared_ptr<HostState> shared_host_state(const AppHandle& app) {
  auto host = app->state().get<HostState>();
  if (!host) throw std::logic_error("the application state is not built yet");
  return host;
}

}  // namespace corvane::auth
