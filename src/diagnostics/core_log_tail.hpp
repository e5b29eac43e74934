#pragma once
// The tail of the research core's own log for the diagnostic report.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::diagnostics {

inline constexpr std::size_t kCoreLogTailBytes = 512000;
inline constexpr std::size_t kCoreLogTailLines = 200;

// The last 200 non-empty lines of the file's last 512000 bytes, through the line
// redactor and the key-word pass (a partial first line is dropped when the file is
// longer). Blocks: run it on the blocking pool. Anything but a regular file (a
// link, a FIFO, a directory) or an unreadable one reads as no lines, and nothing
// here can wait on a writer.
std::vector<std::string> read_core_log_tail(const std::filesystem::path& path, std::optional<std::string_view> home);

}  // namespace corvane::diagnostics
