#pragma once
// A host without windows around a real supervisor: the async runtime, the
// application state with the test's timing, a shell that records every event
// with its time, the real guard and the sealed stand-in runtime.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "core/core_state.hpp"
#include "support/headless_shell.hpp"
#include "core/core_readiness.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
  std::chrono::steady_clock::time_point at;
};

class TimedShell : public HeadlessShell {
 public:
  void emit_event(std::string_view name, const PageJson& payload,
                  std::optional<std::string> only_label) override;
  std::vector<RecordedEvent> events() const;
  std::vector<std::string> tray_texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Fast timing: 1 s retry base, 1 s short-run threshold, 0.5 s grace, 20 ms poll. The
// handshake deadline is a minute: a good core on a loaded machine must never miss it.
core::CoreTiming fast_timing();
// The fast timing with a 2 s handshake, for cores that never complete theirs.
core::CoreTiming refusing_timing();

class SupervisorHarness {
 public:
  explicit SupervisorHarness(core::CoreTiming timing = fast_timing(),
                             nlohmann::json scenario = nlohmann::json::object());
  ~SupervisorHarness();

  AppHandle app() const { return app_; }
  core::CoreState& state() { return *state_; }
  core::CoreRecord& record() { return *state_->core; }
  TimedShell& shell() { return *shell_; }
  const std::filesystem::path& data_dir() const { return data_.path(); }
  core::SupervisorPlacement& placement() { return placement_; }

  bool start();
  std::expected<void, std::string> stop(std::chrono::seconds deadline = std::chrono::seconds(60));
  core::CoreStatus status();

  // Waits (with no timing claim) until the state is reached while a core runs,
  // and the supervisor has reported it (the "core://status" event, and for
  // "ready" the "core://ready" after it: the state changes before they are
  // sent); fails, saying what was seen, when the supervisor ends first or a
  // minute passes.
  [[nodiscard]] testing::AssertionResult wait_for_state(std::string_view state);
  [[nodiscard]] bool wait_for_supervisor_end();
  // Waits until the predicate holds over the recorded events.
  [[nodiscard]] bool wait_for_events(const std::function<bool(const std::vector<RecordedEvent>&)>& done);

  // The records of the stand-in's files under standin/ (recording must be on).
  std::vector<nlohmann::json> standin_records(const std::string& file) const;
  std::vector<nlohmann::json> shutdown_requests() const;

 private:
  TempDir data_;
  std::shared_ptr<TimedShell> shell_ = std::make_shared<TimedShell>();
  std::shared_ptr<AsyncRuntime> runtime_;
  AppHandle app_;
  std::shared_ptr<core::CoreState> state_;
  core::SupervisorPlacement placement_;
};

// Names and payloads of the recorded events, in order.
std::vector<std::pair<std::string, nlohmann::json>> names_and_payloads(const std::vector<RecordedEvent>& events);

// A copy of the built runtime in `directory` (the seal still holds: modes and
// empty directories are not sealed).
std::filesystem::path copy_runtime(const std::filesystem::path& directory);

// The log records written since the process installed the capturing sink.
std::vector<std::string> captured_log_lines();

}  // namespace corvane::test
