#pragma once
// The research-core supervisor's shared record and the values around it. Only
// what the application state needs at start-up is here; the supervisor adds the rest.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/async_mutex.hpp"

namespace corvane::core {

struct CoreStatus {
  std::string state = "stopped";
  std::uint32_t attempts = 0;
  std::optional<std::string> launch_error;
  std::string stderr_tail;
};

struct CoreConnection {
  std::string control_token;
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> socket_path;
  std::string launch_id;
  std::uint32_t pid = 0;
  std::uint64_t creation_time = 0;
  bool operator==(const CoreConnection&) const = default;
};

struct CoreRecord {
  AsyncMutex connection_lock;
  std::optional<CoreConnection> current_connection;  // under connection_lock
  AsyncMutex status_lock;
  CoreStatus status;  // under status_lock
  std::atomic<bool> supervisor_running{false};
  std::atomic<bool> restarts_locked{false};
};

// The supervisor's command channel ends; filled in with the supervisor.
struct SupervisorChannels {};

// In-flight core requests by request id; filled in with core_request.
struct CancelRegistry {};

}  // namespace corvane::core
