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

std::expected<void, std::string> purge_credential_services() {
  forget_session_token();
  std::optional<platform::FileLock> held;
  if (auto file = vault_lock_file(kProductService)) {
    auto locked = platform::FileLock::acquire(*file, kPurgeLockWait);
    if (!locked && locked.error() == platform::FileLockError::TimedOut) {
      return std::unexpected(std::string(kPurgeBusyText));
    }
    if (locked) held.emplace(std::move(*locked));
  }
  auto purged = purge_service(kProductService);
  forget_session_token();  // items went without the vault's own delete
  if (!purged) return purged;
  held.reset();  // broker records are not under the vault lock
  return purge_service(kBrokerService);
}

}  // namespace corvane::secrets
