/*
 * Caches whether the session token is stored, tied to the backend pointer and product service in
 * use when it was learned. session_token_stored answers from the memo, or reads under the vault
 * lock and records the result. note_vault_change follows writes of the token key, and
 * forget_session_token clears the memo.
 */
#include "secrets/session_token_memo.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"

namespace corvane::secrets {
namespace {

// What is known, for which store: another backend or product service (tests,
// acceptance mode) knows nothing. Every change bumps the generation, so a read
// that raced a write never records the older value.
struct Memo {
  std::mutex mutex;
  std::uint64_t generation = 0;
  std::optional<bool> stored;
  const VaultBackend* backend = nullptr;
  std::string service;
};

Memo& memo() {
  static Memo instance;
  return instance;
}

}  // namespace

std::expected<bool, VaultError> session_token_stored() {
  auto service = product_service();
  if (!service) return std::unexpected(service.error());
  const VaultBackend* backend = vault_backend().get();
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(memo().mutex);
    // A memo learned for another backend or service counts as unknown, forcing a fresh read.
    if (memo().stored && memo().backend == backend && memo().service == *service) return *memo().stored;
    generation = memo().generation;
  }
  // The read runs without the memo mutex held, so other callers are not stuck behind the vault
  // lock.
  auto token = vault_read_locked(kSessionTokenKey);
  if (!token) return std::unexpected(token.error());
  const bool stored = token->has_value() && !(*token)->empty();
  std::lock_guard lock(memo().mutex);
  // If a change was noted during the read, the newer memo is kept; this result is returned but not
  // recorded.
  if (memo().generation == generation) {
    memo().stored = stored;
    memo().backend = backend;
    memo().service = std::move(*service);
  }
  return stored;
}

std::optional<bool> session_token_known() {
  auto service = product_service();
  if (!service) return std::nullopt;
  const VaultBackend* backend = vault_backend().get();
  std::lock_guard lock(memo().mutex);
  if (memo().stored && memo().backend == backend && memo().service == *service) return *memo().stored;
  return std::nullopt;
}

void note_vault_change(std::string_view key, std::optional<bool> present) {
  if (key != kSessionTokenKey) return;
  auto service = product_service();
  std::lock_guard lock(memo().mutex);
  ++memo().generation;
  // When the service cannot be named the state is left unknown, so the next question reads the
  // vault.
  memo().stored = service ? present : std::nullopt;
  memo().backend = vault_backend().get();
  memo().service = service ? std::move(*service) : std::string();
}

void forget_session_token() {
  std::lock_guard lock(memo().mutex);
  ++memo().generation;
  memo().stored.reset();
}

}  // namespace corvane::secrets
