/*
 * Stores an installer in the managed state and fetches it again; fetching throws std::logic_error
 * while none is registered.
 */
#include "updates/update_installer.hpp"

#include <stdexcept>

namespace corvane::updates {

void register_update_installer(StateStore& store, std::shared_ptr<UpdateInstaller> installer) {
  store.manage(std::move(installer));
}

std::shared_ptr<UpdateInstaller> update_installer(const AppHandle& app) {
  auto installer = app->state().get<UpdateInstaller>();
  if (!installer) throw std::logic_error("the application state is not built yet");
  return installer;
}

}  // namespace corvane::updates
