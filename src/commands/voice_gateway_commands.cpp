/*
 * Commands of the gateway settings list and the live voice overlay. gateway_values answers the
 * masked gateway values after the account check. voice_live_prepare answers true when the user's
 * own voice key can be used; otherwise it trades the stored session token for a voice token
 * through the account API and pushes that token into the core's runtime config. Each step that
 * lacks what it needs answers false.
 */
#include "commands/voice_gateway_commands.hpp"

#include "auth/account_context.hpp"
#include "auth/app_secrets.hpp"
#include "auth/session_verify.hpp"
#include "commands/command_outcomes.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/runtime_config_post.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/gateway_values.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"
#include "secrets/voice_token.hpp"

namespace corvane::commands {
namespace {

// An own voice key that is stored and not paused; a failing marker read counts
// as not paused, so the user's key is preferred to spending a token.
bool own_voice_key_usable() {
  const auto key = secrets::secret_key(secrets::SecretScope::Voice, "VOICE_GEMINI_API_KEY");
  auto stored = secrets::vault_get_locked(key);
  // A failed read and an absent value both mean there is no usable key.
  if (!stored || !*stored) return false;
  auto marker = secrets::vault_get_locked(secrets::pause_marker_key(key));
  return !marker || !*marker;
}

}  // namespace

boost::asio::awaitable<CommandOutcome> gateway_values_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  auto values = co_await secrets::run_credential_job(context.app->runtime(), [] {
    return secrets::gateway_values_masked();
  });
  if (!values) co_return failed(std::move(values.error()));
  co_return in_name_order(*values);
}

boost::asio::awaitable<CommandOutcome> voice_live_prepare_command(CommandContext context) {
  const auto& app = context.app;
  auto own = co_await secrets::run_credential_job(app->runtime(), []() -> std::expected<bool, std::string> {
    return own_voice_key_usable();
  });
  // A failed job or a false result falls through to the token path.
  if (own && *own) co_return PageJson(true);

  auto connection = core::app_core_connection(app);
  // Without a core connection there is nowhere to push a token, so the answer is false before any
  // network call.
  if (!connection) co_return PageJson(false);
  auto session = co_await secrets::run_credential_job(app->runtime(), [] { return auth::read_session_token(); });
  // A failed read and a missing session token both answer false.
  if (!session || !*session) co_return PageJson(false);

  nlohmann::json body = nlohmann::json::object();
  body["token"] = **session;
  auto reply = co_await auth::post_account_api(app, secrets::kVoiceTokenPath, std::move(body));
  // Only a 2xx reply is accepted; a failed request or any other status answers false, not an
  // error.
  if (!reply || reply->status < 200 || reply->status > 299) co_return PageJson(false);
  auto token = secrets::voice_token_from_reply(reply->body);
  if (!token) co_return PageJson(false);

  auto payload = secrets::voice_push_payload(*token);
  auto pushed = co_await core::post_runtime_config(std::move(*connection), std::move(payload));
  // Only the push to the core is reported as a failure; every earlier miss answers false.
  if (!pushed) co_return failed(std::move(pushed.error()));
  co_return PageJson(true);
}

}  // namespace corvane::commands
