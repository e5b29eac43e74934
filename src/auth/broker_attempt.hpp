#pragma once
// Cancels every running broker login (the registry lives in brokers/).
namespace corvane::auth {

// Sets the cancel flag of every running broker login.
void cancel_all_broker_logins();

}  // namespace corvane::auth
