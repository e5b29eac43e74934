#pragma once
// The desktop's file manager over the session bus: the freedesktop
// org.freedesktop.FileManager1 service, asked to show items selected.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::platform {

// How a ShowItems request ended. A time-out is not a failure: the file manager
// may still be starting and show the item later.
enum class ShowItemsOutcome {
  Shown,     // the file manager answered
  TimedOut,  // no answer within the limit
  Absent,    // no file manager on the bus (or no session bus at all)
};

// The `file://` URI of an absolute path; the error is GLib's text.
std::expected<std::string, std::string> file_uri_of(const std::filesystem::path& path);

// Calls ShowItems([uri], "") on /org/freedesktop/FileManager1. Blocks for up to
// `limit`: run it on the blocking pool. Any other error of the bus or the file
// manager is the error text.
std::expected<ShowItemsOutcome, std::string> file_manager_show_items(
    std::string_view uri, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace corvane::platform
