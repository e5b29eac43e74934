/*
 * Builds the Launch for this start from $CORVANE_DATA_DIR/standin. load_launch creates the
 * directory and counts the start under a file lock. It then layers scenario.json's "default"
 * section and the section keyed by this start's index onto the switches and lifecycle. Values of
 * the wrong JSON type are skipped, which leaves earlier settings in place.
 */
#include "scenario.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvaned {

// Each character adds six bits, and a byte is emitted once eight have gathered: "TWE=" gives "Ma",
// and the last two bits are dropped.
std::string decode_base64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const auto pos = alphabet.find(c);
    // The "=" padding and any character outside the alphabet, such as whitespace, are skipped.
    if (pos == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

namespace {

// Counts this start in standin/launch-count; concurrent starts each get their own index.
std::uint64_t next_launch_index(const std::filesystem::path& standin_dir) {
  const auto counter = standin_dir / "launch-count";
  const int fd = ::open(counter.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  ::flock(fd, LOCK_EX);
  // The lock spans the read, truncate and write, so concurrent starts that open the counter each
  // take a different index.
  char text[32] = {};
  const auto n = ::pread(fd, text, sizeof text - 1, 0);
  // At most 31 bytes are read, so the text stays NUL-terminated. An empty or unparsable file
  // counts as 0, so the first start gets 1, and a file holding "4" gives 5.
  const std::uint64_t index = (n > 0 ? std::strtoull(text, nullptr, 10) : 0) + 1;
  const auto updated = std::to_string(index);
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] auto written = ::pwrite(fd, updated.data(), updated.size(), 0);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return index;
}

}  // namespace

void apply_switches(Switches& s, const nlohmann::json& section) {
  if (!section.is_object()) return;
  // A key that is missing or of another JSON type leaves the target as the defaults or an earlier
  // section set it.
  const auto flag = [&](const char* key, bool& target) {
    if (section.contains(key) && section[key].is_boolean()) target = section[key].get<bool>();
  };
  const auto number = [&](const char* key, std::int64_t& target) {
    if (section.contains(key) && section[key].is_number_integer()) target = section[key].get<std::int64_t>();
  };
  flag("record", s.record);
  flag("shutdown_exits", s.shutdown_exits);
  flag("echo", s.echo);
  flag("times_as_written", s.times_as_written);
  number("listen_delay_ms", s.listen_delay_ms);
  // One integer sets min and max alike; a two-integer [min, max] array sets each; any other shape
  // changes neither.
  if (section.contains("accept_delay_ms")) {
    const auto& delay = section["accept_delay_ms"];
    if (delay.is_number_integer()) {
      s.accept_delay_min_ms = s.accept_delay_max_ms = delay.get<std::int64_t>();
    } else if (delay.is_array() && delay.size() == 2 && delay[0].is_number_integer() && delay[1].is_number_integer()) {
      s.accept_delay_min_ms = delay[0].get<std::int64_t>();
      s.accept_delay_max_ms = delay[1].get<std::int64_t>();
    }
  }
  flag("child_listener", s.child_listener);
  flag("single_owner", s.single_owner);
  flag("close_after_head", s.close_after_head);
  flag("exit_on_config", s.exit_on_config);
  flag("close_in_status_line", s.close_in_status_line);
  number("stall_ms", s.stall_ms);
  number("trickle_ms", s.trickle_ms);
  if (section.contains("raw_reply") && section["raw_reply"].is_string()) {
    s.raw_reply = section["raw_reply"].get<std::string>();
  }
  if (section.contains("raw_reply_base64") && section["raw_reply_base64"].is_string()) {
    // Applied after "raw_reply", so the base64 form wins when both are given.
    s.raw_reply = decode_base64(section["raw_reply_base64"].get<std::string>());
  }
  if (section.contains("answers") && section["answers"].is_object()) {
    // Merged per op, so a launch section replaces only the ops it names.
    for (const auto& [op, choice] : section["answers"].items()) s.answers[op] = choice;
  }
  if (section.contains("answer_bodies") && section["answer_bodies"].is_object()) {
    for (const auto& [op, whole] : section["answer_bodies"].items()) s.answer_bodies[op] = whole;
  }
}

Launch load_launch() {
  Launch launch;
  const char* data_dir = std::getenv("CORVANE_DATA_DIR");
  if (!data_dir || !*data_dir) return launch;
  const auto standin_dir = std::filesystem::path(data_dir) / "standin";
  std::error_code ec;
  std::filesystem::create_directories(standin_dir, ec);
  if (ec) return launch;
  launch.standin_dir = standin_dir;
  // The start is counted before the scenario is read, so starts without scenario.json still
  // advance the index.
  launch.index = next_launch_index(standin_dir);

  std::ifstream in(standin_dir / "scenario.json", std::ios::binary);
  if (!in) return launch;
  std::ostringstream text;
  text << in.rdbuf();
  // Without exceptions, bad JSON parses to a discarded value, which fails the object check.
  const auto scenario = nlohmann::json::parse(text.str(), nullptr, false);
  if (!scenario.is_object()) return launch;
  if (scenario.contains("default")) {
    apply_switches(launch.switches, scenario["default"]);
    apply_lifecycle(launch.lifecycle, scenario["default"]);
  }
  const auto key = std::to_string(launch.index);
  if (scenario.contains("launches") && scenario["launches"].is_object() && scenario["launches"].contains(key)) {
    // Applied after "default", so the section for this start (key "3" for the third) overrides it.
    apply_switches(launch.switches, scenario["launches"][key]);
    apply_lifecycle(launch.lifecycle, scenario["launches"][key]);
  }
  return launch;
}

}  // namespace corvaned
