#pragma once
// A real stand-in research core started directly by a test: it gets a private data
// directory (with an optional scenario), its three handshake lines are read, and a
// CoreConnection is built from its pid and start time. Killed and reaped at the end.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core_record.hpp"  // CoreConnection
#include "support/temp_dir.hpp"

namespace corvane::test {

struct StandinOptions {
  std::optional<nlohmann::json> scenario;  // written to standin/scenario.json before the start
  std::string launch_id = "test-launch";
  std::optional<std::filesystem::path> executable;  // default: the built runtime's corvaned
};

inline StandinOptions with_scenario(nlohmann::json scenario) {
  StandinOptions options;
  options.scenario = std::move(scenario);
  return options;
}

class StandinCore {
 public:
  explicit StandinCore(StandinOptions options = {});
  ~StandinCore();
  StandinCore(const StandinCore&) = delete;
  StandinCore& operator=(const StandinCore&) = delete;

  const core::CoreConnection& connection() const { return connection_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data_dir() const { return data_.path(); }

  // The records of requests.jsonl (written when the scenario asks for recording).
  std::vector<nlohmann::json> recorded_requests() const;

  // Ends the process with SIGKILL and waits until it is a zombie, without reaping it;
  // throws when it is not one within a minute.
  void kill_and_leave_zombie();
  // Waits for the process to end and answers its exit status (as waitpid reports it).
  int wait_for_exit();

 private:
  TempDir data_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  core::CoreConnection connection_;
};

}  // namespace corvane::test
