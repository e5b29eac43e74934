#pragma once
// What the account code reaches through the application handle: the shared
// host state, the account service client and the research core's controls.
// The program uses the defaults; a test puts its own services in the managed
// state before the first account call.
#include <memory>

#include "app/app.hpp"
#include "app/app_state.hpp"
#include "auth/account_api.hpp"
#include "app/core_control.hpp"

namespace corvane::auth {

struct AccountServices {
  std::shared_ptr<const AccountApi> api = std::make_shared<AccountApi>();
  std::shared_ptr<CoreControl> core = make_core_control();
};

// Throw std::logic_error before the setup hook has built the application state.
AppState& app_state(const AppHandle& app);
HostState& host_state(const AppHandle& app);

// The managed services, or the defaults registered on first use.
AccountServices& account_services(const AppHandle& app);
const AccountApi& account_api(const AppHandle& app);

// post_account_api: a JSON POST of the body to the account service.
boost::asio::awaitable<AccountPostResult> post_account_api(AppHandle app, std::string_view path,
                                                           nlohmann::json body);

// Runs f on the blocking pool (vault, marker and other short blocking work).
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> on_blocking_pool(const AppHandle& app, F f) {
  return run_blocking(app->runtime(), std::move(f));
}

}  // namespace corvane::auth
