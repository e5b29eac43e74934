#pragma once
// The credential-file source of a broker connect: the shell's open-one-file
// dialog, then the bounded read of the chosen file on the blocking pool.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace corvane::brokers {

// The parsed file; nothing when the user closed the dialog without a choice;
// or the text the user sees.
boost::asio::awaitable<std::expected<std::optional<nlohmann::json>, std::string>> pick_credential_file(AppHandle app);

}  // namespace corvane::brokers
