#include "auth/account_context.hpp"

#include <stdexcept>

namespace corvane::auth {

AppState& app_state(const AppHandle& app) {
  auto state = app->state().get<AppState>();
  if (!state) throw std::logic_error("the application state is not built yet");
  return *state;
}

HostState& host_state(const AppHandle& app) { return *app_state(app).host; }

AccountServices& account_services(const AppHandle& app) {
  if (auto services = app->state().get<AccountServices>()) return *services;
  app->state().manage(std::make_shared<AccountServices>());  // a concurrent first use may win; either is the default
  return *app->state().get<AccountServices>();
}

const AccountApi& account_api(const AppHandle& app) { return *account_services(app).api; }

boost::asio::awaitable<AccountPostResult> post_account_api(AppHandle app, std::string_view path,
                                                           nlohmann::json body) {
  auto api = account_services(app).api;  // kept alive across the wait
  auto result = co_await api->post(app->runtime(), path, std::move(body));
  co_return result;
}

}  // namespace corvane::auth
