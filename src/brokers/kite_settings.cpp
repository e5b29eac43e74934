/*
 * Fills in the Kite settings record's unset fields from the defaults in force, and keeps a single
 * record per application in its state, created when it is first asked for.
 */
#include "brokers/kite_settings.hpp"

#include "brokers/broker_endpoints.hpp"

namespace corvane::brokers {

std::int64_t kite_unix_seconds() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
}

KiteApi KiteSettings::api() const {
  KiteApi api;
  // When no origin is set, the origin that KiteApi is constructed with stays in place.
  if (api_origin) api.origin = *api_origin;
  api.time_limit = api_time_limit;
  return api;
}

std::string KiteSettings::login() const { return login_origin ? *login_origin : broker_origins().kite_login; }

std::shared_ptr<CoreControl> KiteSettings::core_control_of(const AppHandle& app) const {
  return core ? core : core_control(app);
}

// The returned reference points into the record that the application state holds; after a racing
// manage, the second get returns whichever record was stored.
KiteSettings& kite_settings(const AppHandle& app) {
  if (auto settings = app->state().get<KiteSettings>()) return *settings;
  app->state().manage(std::make_shared<KiteSettings>());  // a concurrent first use may win; either is the default
  return *app->state().get<KiteSettings>();
}

}  // namespace corvane::brokers
