/*
 * Collects what an all-Zerodha cleanup must revoke and delete. inventory_broker_records first adds
 * the legacy token and this process's unconfirmed tokens. It then parses each vault record and
 * finds its broker from the record itself, the core's connection map, or a pending-revocation
 * name. For Zerodha records it adds the credential token and the record name. Tokens go into a
 * set, so one session held in several places appears once. An unreadable or unidentifiable record,
 * or a token without a key, fails the whole inventory.
 */
#include "brokers/cleanup_inventory.hpp"

#include <nlohmann/json.hpp>

#include "brokers/broker_records.hpp"
#include "json/bounded_json.hpp"

namespace corvane::brokers {
namespace {

// Allows HTAB but no other byte below 0x20, and rejects 0x7F. Bytes 0x80 and up pass.
bool header_safe(std::string_view text) {
  for (const unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool is_zerodha(std::string_view broker) { return broker == "zerodha" || broker == "zerodhaKite"; }

// Adds a held session: an empty token holds nothing; a token needs its key.
std::expected<void, std::string> add_token(CleanupInventory& inventory, const HeldKiteToken& token,
                                           const std::string* pending_record) {
  if (token.access_token.empty()) return {};
  if (token.api_key.empty()) return std::unexpected(std::string(kTokenWithoutKey));
  // An unsendable session is skipped: it neither fails the inventory nor appears in tokens.
  if (!kite_session_sendable(token)) return {};
  inventory.tokens.insert(token);
  // Only pending-revocation records are tied to a token. The same token found under several
  // pending records collects every one of their names.
  if (pending_record) inventory.pending_records_by_token[token].insert(*pending_record);
  return {};
}

std::optional<std::string> record_broker(const nlohmann::json& record, const std::string& name,
                                         const CoreConnectionMap& core_connections) {
  if (record.is_object()) {
    auto member = record.find("broker_id");
    // "broker_id" wins over "brokerID". A non-string broker_id is not replaced by brokerID and
    // instead falls through to the connection map.
    if (member == record.end()) member = record.find("brokerID");
    if (member != record.end() && member->is_string()) return member->get<std::string>();
  }
  if (const auto listed = core_connections.find(name); listed != core_connections.end()) return listed->second;
  // A pending-revocation record with no other identity is taken to be Zerodha.
  if (is_pending_revocation_name(name)) return "zerodha";
  return std::nullopt;
}

}  // namespace

bool kite_session_sendable(const HeldKiteToken& token) {
  return header_safe(token.api_key) && header_safe(token.access_token);
}

std::expected<CleanupInventory, std::string> inventory_broker_records(
    const std::vector<BrokerRecordEntry>& records, const CoreConnectionMap& core_connections,
    const std::optional<HeldKiteToken>& legacy, const std::vector<HeldKiteToken>& unconfirmed) {
  CleanupInventory inventory;
  if (legacy) {
    if (auto added = add_token(inventory, *legacy, nullptr); !added) return std::unexpected(added.error());
  }
  for (const auto& token : unconfirmed) {
    if (auto added = add_token(inventory, token, nullptr); !added) return std::unexpected(added.error());
  }
  for (const auto& [name, value] : records) {
    const auto parsed = corvane::json::parse_bounded(value);
    if (!parsed) return std::unexpected(std::string(kRecordUnreadable));
    const auto broker = record_broker(*parsed, name, core_connections);
    if (!broker) return std::unexpected(std::string(kRecordWithoutIdentity));
    // Non-Zerodha records are skipped before credentials are required.
    if (!is_zerodha(*broker)) continue;
    if (!parsed->is_object() || !parsed->contains("credentials")) {
      return std::unexpected(std::string(kRecordWithoutCredentials));
    }
    const auto& credentials = (*parsed)["credentials"];
    // If credentials is not an object, or has no non-empty string access_token, no token is added,
    // but the record is still listed for deletion.
    if (credentials.is_object()) {
      const auto token = credentials.find("access_token");
      if (token != credentials.end() && token->is_string() && !token->get_ref<const std::string&>().empty()) {
        const auto key = credentials.find("api_key");
        if (key == credentials.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
          return std::unexpected(std::string(kTokenWithoutKey));
        }
        const HeldKiteToken held{key->get<std::string>(), token->get<std::string>()};
        const bool pending = is_pending_revocation_name(name);
        if (auto added = add_token(inventory, held, pending ? &name : nullptr); !added) {
          return std::unexpected(added.error());
        }
      }
    }
    inventory.record_names.insert(name);
  }
  return inventory;
}

}  // namespace corvane::brokers
