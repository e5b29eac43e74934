#pragma once
// The settings screens' credential changes, each one sequence: under the host
// command lock, the account check and the scope, the change in the vault, then
// the running core told to drop what it may no longer hold and rehydrated.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <map>
#include <string>

#include "app/app.hpp"

namespace corvane::core {

using SecretEntries = std::map<std::string, std::string>;

// Saves the named values of one scope.
boost::asio::awaitable<std::expected<void, std::string>> save_secrets(AppHandle app, std::string scope,
                                                                      SecretEntries entries);

// Forgets one credential; whether the vault held it.
boost::asio::awaitable<std::expected<bool, std::string>> forget_secret(AppHandle app, std::string scope,
                                                                       std::string name);

// Pauses or resumes one credential: the vault keeps it either way.
boost::asio::awaitable<std::expected<void, std::string>> set_secret_enabled(AppHandle app, std::string scope,
                                                                            std::string name, bool enabled);

}  // namespace corvane::core
