#pragma once
// broker_auth_begin: connects one broker connection the research core knows to
// real credentials from one source (the saved record, a credential file, the
// native credential window, or a browser login with a token exchange), hands
// them to the core and saves the accepted ones as the connection's record.
// The credentials never pass through the web view.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "brokers/broker_browser_login.hpp"
#include "brokers/credential_form.hpp"
#include "brokers/kite_revocation.hpp"
#include "core/core_record.hpp"
#include "json/page_json.hpp"

namespace corvane::brokers {

struct BrokerAuthRequest {
  std::string connection_id;
  bool use_saved = false;
  bool confirm_legacy = false;
  bool browser = false;
  std::optional<std::string> expected_account;
  std::uint64_t request_id = 0;
  bool credential_file = false;
};

// What the program uses unless a test points it elsewhere: the credential
// window beside the host, the brokers' origins in force, the fixed callback ports.
struct BrokerAuthSettings {
  std::optional<std::filesystem::path> form_program;
  std::optional<BrokerLoginSettings> login;
};

// The settings' place in the managed state, registered by the set-up.
void register_broker_auth_settings(StateStore& store);
BrokerAuthSettings& broker_auth_settings(const AppHandle& app);

// {"ok":true,"connection_id","connection"}, {"ok":false,"cancelled":true}, or the text.
boost::asio::awaitable<std::expected<PageJson, std::string>> broker_auth_begin(AppHandle app,
                                                                                     BrokerAuthRequest request);

// The credential handoff to the core ("/portfolio/connections/credentials"):
// the reply object when it says "ok": true, else the text.
boost::asio::awaitable<std::expected<PageJson, std::string>> post_broker_credentials(
    core::CoreConnection connection, nlohmann::json body);

}  // namespace corvane::brokers
