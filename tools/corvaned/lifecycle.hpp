#pragma once
// How a test steers the stand-in's life around the control API: what it prints
// at start (in place of the plain handshake), when it exits, and the processes it
// leaves behind. Read from the same scenario sections as the switches.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvaned {

struct Lifecycle {
  std::string stderr_at_start;                 // "stderr_text" or "stderr_base64", written first
  std::optional<int> exit_at_start;            // "exit_at_start": exit with this code before any output
  std::optional<std::string> stdout_script;    // "stdout_script" / "stdout_script_base64": printed in place of
                                               // the handshake; "{token}" and "{port}" are filled in
  std::int64_t handshake_delay_ms = 0;         // "handshake_delay_ms": listen at once, announce this late
  std::int64_t exit_after_ms = -1;             // "exit_after_ms": exit this long after the handshake
  int exit_code = 0;                           // "exit_code": the code of that exit
  bool spawn_tree = false;                     // a child ignoring SIGTERM and a setsid, double-forked grandchild
  std::optional<std::string> send_stderr_to;   // "send_stderr_to": a Unix socket that receives a copy of fd 2
};

void apply_lifecycle(Lifecycle& lifecycle, const nlohmann::json& section);

// Runs what happens before the handshake. The tree's pids go to standin/tree.jsonl
// as {"role", "pid"} lines, written by each process itself before the handshake.
void run_start(const Lifecycle& lifecycle, const std::optional<std::filesystem::path>& standin_dir);

// Prints the handshake (or the script) and arms the timed exit.
void announce(const Lifecycle& lifecycle, const std::string& token, std::uint16_t port);

}  // namespace corvaned
