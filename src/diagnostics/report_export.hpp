#pragma once
// Saving a reviewed preview through the save dialog, and showing a saved report
// in the file manager.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace corvane::diagnostics {

inline constexpr std::string_view kPreviewExpired = "That diagnostic preview expired. Build and review it again.";
inline constexpr std::string_view kChooseTxt = "Choose a .txt filename for the reviewed diagnostic text.";
inline constexpr std::string_view kNotSavedHere = "That file was not saved by this app in this session.";

// The chosen name with ".txt" added when it has no extension, or kChooseTxt when its
// extension is not "txt" in any case. The extension follows the name's last dot,
// unless that dot begins the name (".txt" has none).
std::expected<std::filesystem::path, std::string> with_txt_extension(const std::filesystem::path& chosen);

// The saved path, nothing when the user cancelled, or the error text.
boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> export_diagnostic_report(
    AppHandle app, std::string report_id);

// Shows a file this launch saved, selected in the file manager.
boost::asio::awaitable<std::expected<void, std::string>> reveal_saved_report(AppHandle app, std::string path);

}  // namespace corvane::diagnostics
