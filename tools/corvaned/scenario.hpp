#pragma once
// How a test steers the stand-in core: $CORVANE_DATA_DIR/standin/scenario.json holds
// a "default" section and per-launch overrides under "launches" keyed by the launch
// index ("1" is the first start with that data directory); a request body may add
// {"__standin": {...}} with the per-request switches.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lifecycle.hpp"

namespace corvaned {

struct Switches {
  // Per launch.
  bool record = false;               // write launches.jsonl, requests.jsonl, runtime-config.jsonl
  std::int64_t listen_delay_ms = 0;  // announce the port, then listen this late (connections are refused)
  std::int64_t accept_delay_min_ms = 0;  // wait this long (a random value in [min, max]) before each
  std::int64_t accept_delay_max_ms = 0;  // round of accept() calls
  bool child_listener = false;       // announce the port of a listener held by a forked child
  bool exit_on_config = false;       // exit (code 3) on the first "/runtime/config", answering nothing
  bool single_owner = true;          // false: skip the data directory's lock (an intruder that boots anyway)
  // Per launch or per request.
  bool close_after_head = false;     // read the request head, then close without answering
  bool close_in_status_line = false; // write part of the status line, then close
  std::int64_t stall_ms = 0;         // wait before answering
  std::int64_t trickle_ms = 0;       // write the reply one byte every this many milliseconds
  std::optional<std::string> raw_reply;  // write exactly these bytes ("raw_reply" text or "raw_reply_base64")
  bool echo = false;                 // true: answer every op with the echo, never a canned answer
  bool shutdown_exits = true;        // false: answer "/shutdown" and keep running
  bool times_as_written = false;     // true: canned times as written, not moved to now (see world.hpp)
  // Canned-answer variants by op id ("answers": {"<op>": "<variant>" or [variants]});
  // later sections replace the choice of the ops they name (see answers.hpp).
  nlohmann::json answers = nlohmann::json::object();
  // Whole answers by op id, served with 200 as written ("answer_bodies": {"<op>": <JSON>}),
  // before any canned one: a test's own catalogue, say.
  nlohmann::json answer_bodies = nlohmann::json::object();
};

// Standard base64 (padding and unknown characters skipped).
std::string decode_base64(const std::string& text);

// Applies the members of `section` that name switches; unknown members are ignored.
void apply_switches(Switches& switches, const nlohmann::json& section);

// Reads the scenario for this start and counts the launch (under an exclusive lock).
// Without a data directory or a scenario file every switch is off.
struct Launch {
  std::optional<std::filesystem::path> standin_dir;
  std::uint64_t index = 0;
  Switches switches;
  Lifecycle lifecycle;
};
Launch load_launch();

}  // namespace corvaned
