/*
 * Refuses a gateway save that points a stored messaging credential at a new endpoint or operator
 * unless the credential is entered again. check_credential_bindings walks the endpoint pairs, then
 * the operator pairs, and returns the first refusal. A pair is checked only when its setting is in
 * the submitted map and its new value differs from the stored one: endpoints compare by
 * endpoint_identity, operators by trimmed text. Any vault read error ends the check with its
 * display text.
 */
#include "text/concat.hpp"
#include "secrets/bindings.hpp"


#include "secrets/transaction.hpp"
#include "text/white_space.hpp"
#include "url/url.hpp"

namespace corvane::secrets {
namespace {

// Each entry links a setting to the credential it guards; EMAIL_PASSWORD is guarded by both mail
// hosts, so changing either host asks for it again.
constexpr CredentialBinding kEndpointBindings[] = {
    {"EMAIL_IMAP_HOST", "EMAIL_PASSWORD"},
    {"EMAIL_SMTP_HOST", "EMAIL_PASSWORD"},
    {"MATRIX_HOMESERVER", "MATRIX_ACCESS_TOKEN"},
    {"NTFY_SERVER_URL", "NTFY_TOKEN"},
    {"IRC_SERVER", "IRC_PASSWORD"},
};

// Operator settings compare as trimmed text with case kept, so changing "Alice" to "alice" counts
// as a change.
constexpr CredentialBinding kOperatorBindings[] = {
    {"TELEGRAM_OPERATOR_ID", "TELEGRAM_BOT_TOKEN"},   {"DISCORD_OPERATOR_ID", "DISCORD_BOT_TOKEN"},
    {"SLACK_OPERATOR_ID", "SLACK_BOT_TOKEN"},         {"MATRIX_OPERATOR_ID", "MATRIX_ACCESS_TOKEN"},
    {"EMAIL_OPERATOR_ADDRESS", "EMAIL_PASSWORD"},     {"IRC_OPERATOR_NICK", "IRC_PASSWORD"},
    {"NTFY_TOPIC", "NTFY_TOKEN"},                     {"SIGNAL_OPERATOR_NUMBER", "SIGNAL_ACCOUNT"},
};

// Only A to Z are lowered, and bytes of multi-byte UTF-8 characters pass unchanged, so only ASCII
// host names compare without regard to case.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// A bare endpoint (no absolute URL with a host): a bracketed IPv6 address is
// its own identity up to its "]", so two such addresses never compare equal
// by their first group; any other text with two or more ":" is an unbracketed
// IPv6 address and its own identity; else the host before a ":port".
std::string bare_endpoint_host(const std::string& text) {
  // "[::1]:8080" gives "[::1]", so the port is dropped but the whole address stays; "[::1" with no
  // "]" is kept whole.
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    return close == std::string::npos ? text : text.substr(0, close + 1);
  }
  const auto first = text.find(':');
  if (first == std::string::npos) return text;
  // "fe80::1" has a second ":" and is kept whole; "imap.host:993" has one and gives "imap.host".
  if (text.find(':', first + 1) != std::string::npos) return text;
  return text.substr(0, first);
}

// An absent stored value and an empty one compare the same.
std::string stored_or_empty(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// Whether the submitted value of the pair's setting changes what is stored;
// a vault failure is its error text.
std::expected<bool, std::string> setting_changed(const CredentialBinding& binding, const std::string& submitted,
                                                 bool endpoint) {
  auto stored = vault_read_secret(SecretScope::Gateway, binding.setting);
  // A failed read refuses the save rather than letting an unchecked change through.
  if (!stored) return std::unexpected(stored.error().display());
  const std::string old_value = stored_or_empty(*stored);
  if (endpoint) return endpoint_identity(submitted) != endpoint_identity(old_value);
  return text::trim_white_space(submitted) != text::trim_white_space(old_value);
}

std::expected<void, std::string> check_pair(const CredentialBinding& binding,
                                            const std::map<std::string, std::string>& submitted, bool endpoint) {
  const auto setting = submitted.find(std::string(binding.setting));
  // A setting not in this save leaves the endpoint or operator as it is, so the pair passes.
  if (setting == submitted.end()) return {};
  auto changed = setting_changed(binding, setting->second, endpoint);
  if (!changed) return std::unexpected(changed.error());
  if (!*changed) return {};
  auto credential = vault_read_secret(SecretScope::Gateway, binding.credential);
  if (!credential) return std::unexpected(credential.error().display());
  // An absent or empty credential has nothing to hand over, so its setting may change on its own.
  const bool stored = credential->has_value() && !(*credential)->empty();
  // Only the presence of the credential's name in the map is tested; its value, even empty, is not
  // compared with the stored one.
  if (stored && !submitted.contains(std::string(binding.credential))) {
    return std::unexpected(
        text::concat(binding.setting, " changed; enter ", binding.credential,
                     " again in the same save so the stored one is not handed to someone else."));
  }
  return {};
}

}  // namespace

std::span<const CredentialBinding> endpoint_bindings() { return kEndpointBindings; }
std::span<const CredentialBinding> operator_bindings() { return kOperatorBindings; }

std::string endpoint_identity(std::string_view text) {
  // Trimming and lowering happen before parsing, so the URL branch and the bare branch both return
  // lower-case text.
  const std::string normalised = ascii_lower(text::trim_white_space(text));
  std::string identity;
  auto parsed = url::parse(normalised);
  // A text that parses but has no host falls back to the bare-endpoint rule on the whole
  // normalised text.
  if (parsed && !parsed->hostname().empty()) {
    identity = parsed->hostname();
  } else {
    identity = bare_endpoint_host(normalised);
  }
  while (identity.ends_with('.')) identity.pop_back();
  return identity;
}

std::expected<void, std::string> check_credential_bindings(SecretScope scope,
                                                           const std::map<std::string, std::string>& submitted) {
  // Other scopes and empty saves pass without any vault read.
  if (scope != SecretScope::Gateway || submitted.empty()) return {};
  // Endpoint pairs come first, so a save that breaks both kinds reports the endpoint refusal.
  for (const auto& binding : kEndpointBindings) {
    if (auto checked = check_pair(binding, submitted, true); !checked) return checked;
  }
  for (const auto& binding : kOperatorBindings) {
    if (auto checked = check_pair(binding, submitted, false); !checked) return checked;
  }
  return {};
}

}  // namespace corvane::secrets
