#include "guard_support.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_paths.hpp"

namespace corvane::test {

std::filesystem::path guard_program() { return bin_dir() / "corvane-core-guard"; }

// The never-empty guard lives under binary_dir()/tools rather than bin_dir().
std::filesystem::path never_empty_guard_program() {
  return binary_dir() / "tools" / "corvane-core-guard" / "corvane-core-guard-never-empty";
}

std::filesystem::path standin_program() { return bin_dir() / "runtime" / "corvaned" / "corvaned"; }

void write_scenario(const std::filesystem::path& data_dir, const nlohmann::json& scenario) {
  std::filesystem::create_directories(data_dir / "standin");
  std::ofstream(data_dir / "standin" / "scenario.json") << scenario.dump();
}

// Each line is one JSON object with role and pid. A later line with the same role overwrites the
// earlier one, a missing file yields an empty map, and a malformed line throws from parse.
std::map<std::string, pid_t> tree_members(const std::filesystem::path& data_dir) {
  std::map<std::string, pid_t> members;
  std::ifstream in(data_dir / "standin" / "tree.jsonl");
  for (std::string line; std::getline(in, line);) {
    const auto record = nlohmann::json::parse(line);
    members[record.at("role").get<std::string>()] = record.at("pid").get<pid_t>();
  }
  return members;
}

bool process_running(pid_t pid) {
  // If the process is gone the file does not open, text stays empty and the rfind below fails, so
  // the answer is false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself hold ')' or spaces, so the last ')' is
  // used. The state letter is two characters after it, past one space: in "12 (a) b) S 1" that is
  // 'S'.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  // Z (zombie) and X (dead) count as ended; every other state counts as running.
  return state != 'Z' && state != 'X';
}

bool wait_until_gone(const std::vector<pid_t>& pids, std::chrono::seconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (true) {
    bool any = false;
    // The || short-circuits, so once one pid is found running the rest are not read in that pass.
    for (const pid_t pid : pids) any = any || process_running(pid);
    if (!any) return true;
    // The deadline is checked only after a full pass, so a pass that finds nothing running still
    // returns true even past the deadline. Passes are 20 ms apart.
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace corvane::test
