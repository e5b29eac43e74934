#pragma once
// How to reach the running research core; copies go to every loopback request.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::core {

struct CoreConnection {
  std::string control_token;  // 32 to 256 of [A-Za-z0-9_-]
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> socket_path;  // never set on this platform
  std::string launch_id;
  std::uint32_t pid = 0;
  std::uint64_t creation_time = 0;  // as core_process_identity reports it
};

}  // namespace corvane::core
