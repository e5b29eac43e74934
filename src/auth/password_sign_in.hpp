#pragma once
// E-mail and password accounts: sign in, sign up, resend the confirmation mail,
// reset the password. The typed e-mail and password travel only in the request;
// nothing here logs or stores them.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane::auth {

// {"status": "signed_in" | "check_email", "message": text}, or the error text.
boost::asio::awaitable<std::expected<PageJson, std::string>> account_password(AppHandle app,
                                                                                           std::string intent,
                                                                                           std::string email,
                                                                                           std::string password);

}  // namespace corvane::auth
