#pragma once
// Completes a browser sign-in from a corvane:// deep link handed over by a second
// launch. Until the account session code exists this only records the call; with
// no pending sign-in there is nothing to complete.
#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/app.hpp"

namespace corvane::auth {

boost::asio::awaitable<void> complete_deep_link_sign_in(AppHandle app, std::string state, std::string id_token);

// The states of the calls received so far (never the tokens).
std::vector<std::string> recorded_deep_link_states();

}  // namespace corvane::auth
