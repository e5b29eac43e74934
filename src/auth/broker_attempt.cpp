/*
 * Forwards to the brokers registry's cancellation of every running broker login.
 */
#include "auth/broker_attempt.hpp"

#include "brokers/attempt_registry.hpp"

namespace corvane::auth {

void cancel_all_broker_logins() { brokers::cancel_all_broker_logins(); }

}  // namespace corvane::auth
