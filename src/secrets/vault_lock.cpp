#include "secrets/vault_lock.hpp"

#include "app/acceptance_config.hpp"
#include "platform/instance_dir.hpp"
#include "secrets/vault.hpp"

namespace corvane::secrets {
namespace {

PoisonableMutex& vault_mutex() {
  static PoisonableMutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::filesystem::path> vault_lock_file(std::string_view service) {
  // An acceptance run keeps everything it writes inside its own data directory.
  if (const auto& acceptance = acceptance::acceptance_config(); acceptance && *acceptance) {
    return (*acceptance)->data_directory / ("vault-" + std::string(service) + ".lock");
  }
  return plain_vault_lock_file(service);
}

std::optional<std::filesystem::path> plain_vault_lock_file(std::string_view service) {
  auto dir = platform::instance_dir();
  if (!dir) return std::nullopt;
  return *dir / ("vault-" + std::string(service) + ".lock");
}

std::expected<VaultLock, std::string> acquire_vault_lock() {
  auto guard = vault_mutex().lock();
  if (!guard) return std::unexpected(std::string(kPoisonedLockText));
  std::optional<platform::FileLock> file;
  // A refused acceptance configuration reaches no store at all: nothing to exclude.
  if (auto service = product_service()) {
    if (auto path = vault_lock_file(*service)) {
      if (auto locked = platform::FileLock::acquire(*path)) file.emplace(std::move(*locked));
    }
  }
  return VaultLock(std::move(*guard), std::move(file));
}

}  // namespace corvane::secrets
