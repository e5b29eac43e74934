#pragma once
// The identity of the core process: its pid together with its start time, read from
// /proc, so that a recycled pid is never mistaken for the core.
#include <cstdint>
#include <expected>
#include <string>

namespace corvane::core {

struct ProcessIdentity {
  std::uint64_t creation_time = 0;  // field 22 (starttime) of /proc/<pid>/stat
  std::uint32_t pid = 0;
};

// Also reads a zombie's start time: the launcher keeps a new core unreaped until it
// has its identity.
std::expected<ProcessIdentity, std::string> core_process_identity(std::uint32_t pid);

// True when the process runs with that start time; a zombie or dead process is not alive.
bool core_process_alive(std::uint64_t creation_time, std::uint32_t pid);

// Stores the start time and answers 1, or answers 0.
int process_creation_time(std::uint32_t pid, std::uint64_t* creation_time);

}  // namespace corvane::core
