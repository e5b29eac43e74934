/*
 * Builds the web interface's Kite status from vault entries and the cleanup check, and turns it
 * into JSON. read_kite_status reads in a fixed order (cleanup, token, issue time, pin), and the
 * first read that fails ends the call with its text. A pending cleanup forces both connected and
 * fresh to false.
 */
#include "brokers/kite_status.hpp"

#include "secrets/transaction.hpp"
#include "secrets/zerodha_cleanup_check.hpp"

namespace corvane::brokers {
namespace {

std::expected<std::optional<std::string>, std::string> read_portfolio(std::string_view name) {
  auto value = secrets::vault_read_secret(secrets::SecretScope::Portfolio, name);
  // Vault failures leave this file only as their display text.
  if (!value) return std::unexpected(value.error().display());
  return std::move(*value);
}

}  // namespace

nlohmann::json kite_status_json(const KiteStatus& status) {
  return {{"connected", status.connected},
          {"fresh", status.fresh},
          {"cleanup_pending", status.cleanup_pending},
          {"pinned", status.pinned},
          {"expires_display", status.expires_display}};
}

std::expected<KiteStatus, std::string> read_kite_status(const std::optional<std::filesystem::path>& data_dir,
                                                        const KiteClock& clock) {
  KiteStatus status;
  auto pending = secrets::zerodha_cleanup_pending(data_dir);
  if (!pending) return std::unexpected(pending.error());
  status.cleanup_pending = *pending;

  auto token = read_portfolio("PORTFOLIO_KITE_ACCESS_TOKEN");
  if (!token) return std::unexpected(token.error());
  // A token that is present but empty does not count as connected.
  status.connected = token->has_value() && !(*token)->empty() && !status.cleanup_pending;

  auto issued_text = read_portfolio("ZERODHA_KITE_ISSUED_AT");
  if (!issued_text) return std::unexpected(issued_text.error());
  // An issue time that is missing or does not parse leaves the session not fresh; it is not an
  // error.
  const auto issued = *issued_text ? parse_kite_issued_at(**issued_text) : std::nullopt;
  // The clock is read once, so freshness and the expiry text use the same instant.
  const std::int64_t now = clock();
  status.fresh = issued && *issued >= kite_session_reset(now) && !status.cleanup_pending;

  auto pin = read_portfolio("ZERODHA_KITE_PINNED_USER_ID");
  if (!pin) return std::unexpected(pin.error());
  // Presence is all that counts here; even an empty pinned value marks the session as pinned.
  status.pinned = pin->has_value();

  status.expires_display = kite_expiry_display(now);
  return status;
}

}  // namespace corvane::brokers
