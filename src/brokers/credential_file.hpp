#pragma once
// A personal broker credential file the user picked: a regular file of at most
// 64 KB holding JSON. The read is bounded and never waits on a FIFO or a
// device; a leading UTF-8 byte-order mark is dropped. Blocking: run it on the
// blocking pool.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::brokers {

inline constexpr std::size_t kMaxCredentialFileBytes = 65536;

// The parsed JSON value (any value; the caller checks its shape), or the text
// the user sees. A relative path is not a local choice.
std::expected<nlohmann::json, std::string> read_credential_file(const std::filesystem::path& path);

}  // namespace corvane::brokers
