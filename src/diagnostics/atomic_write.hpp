#pragma once
// Saving a user document whole or not at all.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::diagnostics {

// Writes `bytes` to ".<name>.<tag>.tmp" beside the target (created exclusively,
// never through a link, mode 0666 less the umask), flushes it to disk, renames it
// onto the target and flushes the directory, so a crash leaves the old file or the
// new one. On a failure the temporary file is removed; the error is the system's
// text ("Permission denied").
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                       std::string_view tag);

}  // namespace corvane::diagnostics
