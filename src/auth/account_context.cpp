/*
 * Gives the account code its services from the application's managed state. account_services looks
 * up AccountServices; when none is there, it builds defaults whose core is the application's
 * core_control, registers them and reads them back, so it returns whichever registration won.
 */
#include "auth/account_context.hpp"

#include <stdexcept>

namespace corvane::auth {

AccountServices& account_services(const AppHandle& app) {
  if (auto services = app->state().get<AccountServices>()) return *services;
  auto defaults = std::make_shared<AccountServices>();
  defaults->core = core_control(app);
  app->state().manage(std::move(defaults));  // a concurrent first use may win; either is the default
  return *app->state().get<AccountServices>();
}

// When the services hold no core, the application's core_control is used instead.
std::shared_ptr<CoreControl> account_core_control(const AppHandle& app) {
  if (auto core = account_services(app).core) return core;
  return core_control(app);
}

const AccountApi& account_api(const AppHandle& app) { return *account_services(app).api; }

boost::asio::awaitable<AccountPostResult> post_account_api(AppHandle app, std::string_view path,
                                                           nlohmann::json body) {
  // The copied shared_ptr keeps the client alive even if the services are replaced during the
  // await.
  auto api = account_services(app).api;  // kept alive across the wait
  auto result = co_await api->post(app->runtime(), path, std::move(body));
  co_return result;
}

}  // namespace corvane::auth
