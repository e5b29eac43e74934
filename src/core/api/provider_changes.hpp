#pragma once
// The language-model provider changes of the settings screen, each one sequence:
// under the host command lock, the account check, the change in the vault, then
// the running core rehydrated (told first to drop the key it may no longer use).
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> set_provider_key(AppHandle app, std::string provider,
                                                                          std::string key);
boost::asio::awaitable<std::expected<void, std::string>> remove_provider(AppHandle app, std::string provider);
boost::asio::awaitable<std::expected<void, std::string>> activate_provider(AppHandle app, std::string provider,
                                                                           std::string model,
                                                                           std::optional<std::string> base_url);

}  // namespace corvane::core
