#pragma once
// One update check: ask the service for a release for this installation, accept
// it only with a valid signed acceptance receipt, and offer it when it is newer.
// Failures end in the phase failed; the answer is always the state after it.
#include <boost/asio/awaitable.hpp>

#include "app/app.hpp"
#include "updates/update_record.hpp"

namespace corvane::updates {

boost::asio::awaitable<UpdateState> check_for_update(AppHandle app, bool user_initiated);

}  // namespace corvane::updates
