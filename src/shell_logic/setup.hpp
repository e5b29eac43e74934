#pragma once
// The setup hook: runs once on the event-loop thread before the first event.
#include <expected>
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace corvane {

std::expected<void, std::string> setup_app(const AppHandle& app);

// "corvane <version> · <os> <arch>", the detail of the first diagnostic line.
std::string launch_detail();

// Creates the directory and every missing parent with mode 0700; answers whether it exists afterwards.
bool create_private_directories(const std::filesystem::path& directory);

}  // namespace corvane
