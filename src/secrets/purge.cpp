#include "secrets/purge.hpp"

#include <optional>

#include "platform/file_lock.hpp"
#include "secrets/inventory.hpp"
#include "secrets/session_token_memo.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "secrets/vault_lock.hpp"

namespace corvane::secrets {
namespace {

// Each item is deleted by its own target: a target whose service suffix is
// written in another case is listed, and must go too.
std::expected<void, std::string> purge_service(std::string_view service) {
  auto entries = enumerate_vault_inventory(service);
  if (!entries) return std::unexpected(entries.error());
  const auto backend = vault_backend();
  for (const auto& entry : *entries) {
    if (auto removed = backend->remove_target(entry.target); !removed) {
      return std::unexpected(removed.error().display());
    }
  }
  return {};
}

}  // namespace

// The product pass waits, as long as it takes, for a transaction another process
// is running on the plain service, so no change it applies outlives the purge.
// It reads no acceptance configuration: the purge runs before that is judged.
std::expected<void, std::string> purge_credential_services() {
  std::optional<platform::FileLock> held;
  if (const auto file = plain_vault_lock_file(kProductService)) {
    if (auto locked = platform::FileLock::acquire(*file)) {
      held.emplace(std::move(*locked));
    }
  }
  auto purged = purge_service(kProductService);
  forget_session_token();  // items went without the vault's own delete
  if (!purged) return purged;
  held.reset();  // broker records are not under the vault lock
  return purge_service(kBrokerService);
}

}  // namespace corvane::secrets
