/*
 * Fills the state store with each area's record and then the host's core control port, calling
 * each area's own registration function in a fixed order.
 */
#include "shell_logic/app_records.hpp"

#include <memory>

#include "auth/account_state.hpp"
#include "brokers/broker_auth.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_state.hpp"
#include "desktop/speech_control.hpp"
#include "diagnostics/report_records.hpp"
#include "shell_logic/host_core_control.hpp"
#include "updates/update_state.hpp"

namespace corvane {

void register_app_records(StateStore& store) {
  auth::register_account_state(store);
  core::register_core_state(store);
  core::register_cancel_registry(store);
  updates::register_update_record(store);
  speech::register_speech_control(store);
  diagnostics::register_report_records(store);
  brokers::register_broker_auth_settings(store);
  // Its methods reach the core state and the cancel registry through the application handle when
  // they are called.
  store.manage(make_host_core_control());
}

}  // namespace corvane
