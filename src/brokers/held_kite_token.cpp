/*
 * Reads a held Kite session out of a stored record and keeps the process-wide list of unconfirmed
 * sessions. Each list operation holds the one mutex for its whole body, so an append's duplicate
 * check and its push cannot interleave with a copy or a removal.
 */
#include "brokers/held_kite_token.hpp"

#include <algorithm>

namespace corvane::brokers {

std::optional<HeldKiteToken> held_kite_token(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto credentials = record.find("credentials");
  if (credentials == record.end() || !credentials->is_object()) return std::nullopt;
  const auto key = credentials->find("api_key");
  const auto token = credentials->find("access_token");
  if (key == credentials->end() || token == credentials->end() || !key->is_string() || !token->is_string()) {
    return std::nullopt;
  }
  HeldKiteToken held{key->get<std::string>(), token->get<std::string>()};
  // Strings that are present but empty are refused too, so {"api_key":"", "access_token":"t"}
  // gives nothing.
  if (held.api_key.empty() || held.access_token.empty()) return std::nullopt;
  return held;
}

nlohmann::json kite_token_drop_payload() {
  return {{"drop", {{"portfolio", nlohmann::json::array({"PORTFOLIO_KITE_ACCESS_TOKEN"})}}}};
}

bool UnconfirmedKiteSessions::append_unless_present(HeldKiteToken token) {
  std::lock_guard lock(mutex_);
  // Equality is the defaulted comparison of both fields, byte for byte, so the same key with a new
  // token is appended as a separate pair.
  if (std::find(tokens_.begin(), tokens_.end(), token) != tokens_.end()) return false;
  tokens_.push_back(std::move(token));
  return true;
}

std::vector<HeldKiteToken> UnconfirmedKiteSessions::copy() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

void UnconfirmedKiteSessions::remove(const std::vector<HeldKiteToken>& tokens) {
  std::lock_guard lock(mutex_);
  // The remaining pairs keep their arrival order; a pair in the argument that is not listed is
  // ignored.
  std::erase_if(tokens_, [&](const HeldKiteToken& listed) {
    return std::find(tokens.begin(), tokens.end(), listed) != tokens.end();
  });
}

UnconfirmedKiteSessions& unconfirmed_kite_sessions() {
  // The list is constructed on the first call, and the language makes that first construction
  // thread-safe; every caller gets the same object.
  static UnconfirmedKiteSessions sessions;
  return sessions;
}

}  // namespace corvane::brokers
