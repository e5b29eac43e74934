#pragma once
// The supervisor's shared record: what it publishes about the core (status,
// connection, standard-error tail) and what it holds for the core's lifetime (the
// process guard). Lives in the application state for the whole process.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "async/guarded.hpp"
#include "async/async_notify.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/process_guard.hpp"
#include "core/stderr_ring.hpp"
#include "core/supervisor_channel.hpp"

namespace corvane::core {

// How to reach the ready core; copies go to every loopback request. Two
// connections are the same when all six fields are equal.
struct CoreConnection {
  std::string control_token;  // 32 to 256 of [A-Za-z0-9_-]
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> socket_path;  // never set on this platform
  std::string launch_id;
  std::uint32_t pid = 0;
  std::uint64_t creation_time = 0;  // field 22 of /proc/<pid>/stat, as core_process_identity reads it

  bool operator==(const CoreConnection&) const = default;
};

// The supervisor's public status. "state" is one of "stopped", "starting",
// "ready", "failed", "restart-exhausted"; "attempts" counts the failed launch
// attempts of the current start.
struct CoreStatus {
  std::string state = "stopped";
  std::uint32_t attempts = 0;
  std::optional<std::string> launch_error;
  std::string stderr_tail;

  bool operator==(const CoreStatus&) const = default;
};

// Every section run under one of these locks is noexcept: a throw inside ends the
// program rather than leaving a half-written record.
struct CoreRecord {
  // Woken after every state change and when the supervisor task ends.
  AsyncNotify state_changed;
  // The connection of the ready core; absent whenever no core is ready.
  Guarded<std::optional<CoreConnection>> current_connection;
  // "ring lock": the standard-error ring of the current launch.
  Guarded<std::shared_ptr<StderrRing>> stderr_ring{std::make_shared<StderrRing>()};
  Guarded<CoreStatus> status;
  // "job lock": the process guard of the current launch.
  Guarded<std::shared_ptr<ProcessGuard>> job;
  // A supervisor task exists and has not finished.
  std::atomic<bool> supervisor_running{false};
  // A cleanup was not proved: no further core start in this process, ever.
  std::atomic<bool> restarts_locked{false};
};

}  // namespace corvane::core
