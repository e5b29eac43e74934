#pragma once
// The broker login-attempt registry. No broker login runs yet, so cancelling
// them all has nothing to do.
namespace corvane::auth {

// Sets the cancel flag of every running broker login.
void cancel_all_broker_logins();

}  // namespace corvane::auth
