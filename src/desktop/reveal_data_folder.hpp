#pragma once
// The data folder shown selected in the file manager.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "async/async_runtime.hpp"

namespace corvane::desktop {

// Resolves `data_folder` to its canonical form and reveals it; "The data folder
// does not exist yet." when it cannot be resolved, else reveal_in_explorer's answer.
boost::asio::awaitable<std::expected<void, std::string>> reveal_data_folder(AsyncRuntime& runtime,
                                                                            std::filesystem::path data_folder);

}  // namespace corvane::desktop
