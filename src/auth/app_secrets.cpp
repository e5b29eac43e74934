/*
 * Guards the app-scope vault entries. Writes and deletes go only through names in kAppKeyTable,
 * which accepted_key turns into vault keys, while reads pass any name straight to the vault. Vault
 * errors become display text for callers that want strings. The batch helpers delete a list of
 * names and fold the failures into one line.
 */
#include "auth/app_secrets.hpp"

#include <algorithm>

#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"

namespace corvane::auth {
namespace {

// The table is checked first, so an unlisted name fails with the not-accepted text before any
// vault key is built.
std::expected<std::string, secrets::VaultError> accepted_key(std::string_view name) {
  if (std::find(kAppKeyTable.begin(), kAppKeyTable.end(), name) == kAppKeyTable.end()) {
    return std::unexpected(secrets::VaultError::message(secrets::not_accepted_name_text(secrets::SecretScope::App, name)));
  }
  return secrets::secret_key(secrets::SecretScope::App, name);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_app_secret(std::string_view name) {
  auto value = secrets::vault_read_secret(secrets::SecretScope::App, name);
  if (!value) return std::unexpected(value.error().display());
  return std::move(*value);
}

std::expected<std::optional<std::string>, std::string> read_session_token() {
  auto token = read_app_secret(kSessionToken);
  // Only a successful read of a present but empty value is rewritten; errors and absence pass
  // through unchanged.
  if (token && *token && (*token)->empty()) return std::optional<std::string>();
  return token;
}

std::expected<void, secrets::VaultError> store_app_secret(std::string_view name, std::string_view value) {
  auto key = accepted_key(name);
  if (!key) return std::unexpected(key.error());
  auto stored = secrets::vault_set_transactional(*key, value);
  if (!stored) return std::unexpected(secrets::VaultError::message(stored.error()));
  return {};
}

std::expected<void, std::string> set_app_secret(std::string_view name, std::string_view value) {
  auto stored = store_app_secret(name, value);
  if (!stored) return std::unexpected(stored.error().display());
  return {};
}

std::expected<void, std::string> delete_app_secret(std::string_view name) {
  auto key = accepted_key(name);
  if (!key) return std::unexpected(key.error().display());
  return secrets::vault_delete_transactional(*key);
}

// A failure does not stop the loop, so one bad name never blocks the deletes after it; an empty
// list gives no lines.
std::vector<std::string> collect_name_value_lines(std::span<const std::string_view> names) {
  std::vector<std::string> lines;
  for (const auto name : names) {
    if (auto deleted = delete_app_secret(name); !deleted) {
      lines.push_back(std::string(name) + ": " + deleted.error());
    }
  }
  return lines;
}

// "; " goes only between lines: {"a: x", "b: y"} gives "a: x; b: y", and no lines give an empty
// text.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) {
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

}  // namespace corvane::auth
