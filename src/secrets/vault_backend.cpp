/*
 * Supplies the keyring-backed VaultBackend and the process-wide slot that holds whichever backend
 * is in use. KeyringBackend turns each CredentialAddress into target, service and user attributes,
 * forwards to the platform keyring calls, and wraps every platform failure as an Unavailable
 * error. vault_backend() creates the keyring backend on first use under the slot's mutex;
 * replace_vault_backend swaps in another one. Because callers receive a shared_ptr copy, a backend
 * that is swapped out stays alive until calls already holding it finish.
 */
#include "secrets/vault_backend.hpp"

#include "secrets/session_token_memo.hpp"

#include <mutex>
#include <utility>

#include "diag/diagnostic_log.hpp"
#include "platform/glib_log.hpp"
#include "platform/secret_service.hpp"

namespace corvane::secrets {
namespace {

std::string_view glib_level_name(platform::GlibLogLevel level) {
  switch (level) {
    case platform::GlibLogLevel::Error: return "error";
    case platform::GlibLogLevel::Critical: return "critical";
    case platform::GlibLogLevel::Warning: return "warning";
    case platform::GlibLogLevel::Message: return "message";
    case platform::GlibLogLevel::Info: return "info";
    case platform::GlibLogLevel::Debug: return "debug";
  }
  // Reached only for a level value outside the listed enumerators; such a value is logged as
  // "message".
  return "message";
}

// GLib and libsecret report through GLib's log; those lines belong in the
// diagnostic log, never on standard error.
void route_keyring_messages() {
  // Registered from each KeyringBackend constructor; each line is written as component "keyring",
  // the level name, and "domain: message".
  platform::route_glib_log([](platform::GlibLogLevel level, std::string_view domain, std::string_view message) {
    std::string detail(domain);
    detail += ": ";
    detail += message;
    diag::append_diagnostic_line("keyring", glib_level_name(level), detail);
  });
}

platform::CredentialAttributes attributes_of(const CredentialAddress& address) {
  // Key "app/AUTH_EMAIL" under service "Corvane" gives target "app/AUTH_EMAIL.Corvane", service
  // "Corvane" and user "app/AUTH_EMAIL".
  return {address.target(), address.service, address.user()};
}

std::expected<std::vector<ListedCredential>, VaultError> listed(
    platform::KeyringResult<std::vector<platform::KeyringCredential>> items) {
  // A failed listing becomes Unavailable. The items are taken by value, so their strings are moved
  // rather than copied.
  if (!items) return std::unexpected(VaultError::unavailable(items.error()));
  std::vector<ListedCredential> credentials;
  credentials.reserve(items->size());
  for (auto& item : *items) credentials.push_back({std::move(item.target), std::move(item.secret)});
  return credentials;
}

class KeyringBackend final : public VaultBackend {
 public:
  KeyringBackend() { route_keyring_messages(); }

  std::expected<std::optional<std::string>, VaultError> get(const CredentialAddress& address) override {
    auto found = platform::keyring_lookup(attributes_of(address));
    if (!found) return std::unexpected(VaultError::unavailable(found.error()));
    // A missing credential arrives as an empty optional and is returned as success.
    return *found;
  }
  std::expected<void, VaultError> set(const CredentialAddress& address, std::string_view value) override {
    auto stored = platform::keyring_store(attributes_of(address), value);
    if (!stored) return std::unexpected(VaultError::unavailable(stored.error()));
    return {};
  }
  std::expected<void, VaultError> remove(const CredentialAddress& address) override {
    auto cleared = platform::keyring_clear(attributes_of(address));
    if (!cleared) return std::unexpected(VaultError::unavailable(cleared.error()));
    return {};
  }
  std::expected<std::vector<ListedCredential>, VaultError> list() override { return listed(platform::keyring_list()); }
  std::expected<std::vector<ListedCredential>, VaultError> list_service(std::string_view service) override {
    return listed(platform::keyring_list_service(service));
  }
  std::expected<void, VaultError> remove_target(std::string_view target) override {
    auto cleared = platform::keyring_clear_target(target);
    if (!cleared) return std::unexpected(VaultError::unavailable(cleared.error()));
    return {};
  }
};

struct BackendSlot {
  std::mutex mutex;
  std::shared_ptr<VaultBackend> backend;
};

BackendSlot& backend_slot() {
  // A function-local static, so it is initialised exactly once, and thread-safely, on the first
  // call.
  static BackendSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<VaultBackend> make_keyring_backend() { return std::make_shared<KeyringBackend>(); }

std::shared_ptr<VaultBackend> vault_backend() {
  auto& slot = backend_slot();
  // The mutex makes lazy creation happen once even when two threads make their first call
  // together.
  std::lock_guard lock(slot.mutex);
  if (!slot.backend) slot.backend = make_keyring_backend();
  return slot.backend;
}

std::shared_ptr<VaultBackend> replace_vault_backend(std::shared_ptr<VaultBackend> backend) {
  // Runs before the slot's mutex is taken, so that mutex is not held while the memo is cleared.
  forget_session_token();  // what was known came from the other store
  auto& slot = backend_slot();
  std::lock_guard lock(slot.mutex);
  // The previous backend is returned. A nullptr leaves the slot empty, so the next vault_backend()
  // call builds a fresh keyring backend.
  return std::exchange(slot.backend, std::move(backend));
}

}  // namespace corvane::secrets
