#pragma once
// The scripted self-test of acceptance mode, started by the setup hook.
#include <boost/asio/awaitable.hpp>

#include "app/acceptance_config.hpp"
#include "app/app.hpp"

namespace corvane::acceptance {

boost::asio::awaitable<void> run_acceptance(AppHandle app, AcceptancePhase phase);

}  // namespace corvane::acceptance
