#pragma once
// Reading the one file the user picked for an import, with the refusals the
// interface tells apart. Blocking: run it on the blocking pool.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "json/page_json.hpp"

namespace corvane::imports {

enum class ImportErrorKind { UnreadableFile, NotARegularFile, TooLarge, NotAPdf, NotUtf8 };

struct ImportError {
  ImportErrorKind kind;
  std::uint64_t size = 0;   // TooLarge only
  std::uint64_t limit = 0;  // TooLarge only
};

// {"error": "too_large", "size": 4000001, "limit": 4000000}; "size" and "limit" only for too_large.
PageJson import_error_json(const ImportError& error);

// The file's bytes, at most `limit` of them. Links, FIFOs, devices and directories
// are refused at once (never followed, never waited on).
std::expected<std::string, ImportError> read_picked_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace corvane::imports
