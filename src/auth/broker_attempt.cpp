#include "auth/broker_attempt.hpp"

namespace corvane::auth {

void cancel_all_broker_logins() {}

}  // namespace corvane::auth
