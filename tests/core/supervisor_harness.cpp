/*
 * Helpers for the supervisor tests: a shell that timestamps each event it emits, timing presets,
 * and a harness that builds an App with its own async runtime and drives start_core_supervisor and
 * stop_core. The constructor writes the test's scenario into the placement's data directory, and
 * records written under its standin folder are read back as JSON lines. Waits go through
 * eventually, which polls a predicate every 10 ms until it holds or a deadline passes, so no test
 * waits without bound. Log lines go to a capturing sink installed once per process.
 */
#include "supervisor_harness.hpp"

#include <algorithm>
#include <thread>

#include "shell_logic/app_records.hpp"
#include "async/async_runtime.hpp"
#include "core/process_guard.hpp"
#include "core/stop_core.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "guard_support.hpp"
#include "log/log.hpp"
#include "support/json_lines.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class CapturingSink : public log::Sink {
 public:
  bool enabled(log::Level, std::string_view) const override { return true; }
  // Guarded by the mutex because lines may be written and read from different threads; each line
  // is "target message".
  void write(log::Level, std::string_view target, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(target) + " " + std::string(message));
  }
  void flush() override {}
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

CapturingSink* capturing_sink() {
  // install_sink takes ownership of the sink, so a raw pointer is kept for reading lines back; the
  // static makes the install happen once.
  static CapturingSink* sink = [] {
    auto owned = std::make_unique<CapturingSink>();
    auto* raw = owned.get();
    log::install_sink(std::move(owned));
    log::set_max_level(log::Level::Info);
    return raw;
  }();
  return sink;
}

template <class Predicate>
[[nodiscard]] bool eventually(Predicate done, std::chrono::seconds patience = 60s) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

void TimedShell::emit_event(std::string_view name, const PageJson& payload,
                            std::optional<std::string> only_label) {
  {
    std::lock_guard lock(mutex_);
    // Recorded under the lock, then forwarded after it is released, so the base shell's handling
    // never runs while holding the mutex.
    events_.push_back({std::string(name), payload, std::chrono::steady_clock::now()});
  }
  HeadlessShell::emit_event(name, payload, std::move(only_label));
}

std::vector<RecordedEvent> TimedShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> TimedShell::tray_texts() const {
  std::vector<std::string> texts;
  for (const auto& call : calls()) {
    // The tray text is carried in the call's name field.
    if (call.kind == ShellCall::Kind::TrayStatusText) texts.push_back(call.name);
  }
  return texts;
}

core::CoreTiming fast_timing() {
  core::CoreTiming timing;
  // A generous handshake with short retry, short-run, stop-grace and poll intervals keeps tests
  // fast without failing slow starts.
  timing.handshake_secs = 60;
  timing.launch_retry_secs = 1;
  timing.short_run_secs = 1;
  timing.stop_grace_secs = 0.5;
  timing.poll_ms = 20;
  return timing;
}

core::CoreTiming refusing_timing() {
  auto timing = fast_timing();
  // Only the handshake is shortened, so a core that never completes it is given up on after 2
  // seconds.
  timing.handshake_secs = 2;
  return timing;
}

SupervisorHarness::SupervisorHarness(core::CoreTiming timing, nlohmann::json scenario)
    : runtime_(std::make_shared<AsyncRuntime>(2, 8)),
      app_(std::make_shared<App>(shell_, runtime_)),
      placement_{bin_dir() / "runtime", data_.path() / "data", guard_program()} {
  // Installed before anything runs, so log lines from start-up are captured.
  capturing_sink();
  register_app_records(app_->state());
  state_ = app_->state().get<core::CoreState>();
  core::register_tray_records(app_->state());  // as start-up leaves it
  // Stored before any start, so the supervisor reads this timing from its first launch.
  state_->core_timing.with([&](core::CoreTiming& current) noexcept { current = timing; });
  write_scenario(placement_.data_dir, scenario);
}

SupervisorHarness::~SupervisorHarness() {
  // Stops a supervisor the test left running before the async runtime is joined.
  if (state_->core->supervisor_running.load()) stop();
  runtime_->stop_and_join();
}

bool SupervisorHarness::start() { return core::start_core_supervisor(app_, placement_); }

std::expected<void, std::string> SupervisorHarness::stop(std::chrono::seconds deadline) {
  // Blocks the calling thread until stop_core completes on the runtime, returning its result.
  return block_on(*runtime_, core::stop_core(*state_, deadline));
}

core::CoreStatus SupervisorHarness::status() { return core::core_status_snapshot(*state_->core); }

testing::AssertionResult SupervisorHarness::wait_for_state(std::string_view state) {
  // Waits until the status shows the state or the supervisor ends; an ended supervisor short of
  // the state fails at once rather than after the full minute.
  const bool settled = eventually([&] { return status().state == state || !state_->core->supervisor_running.load(); });
  if (!settled || status().state != state) {
    return testing::AssertionFailure() << "the core never reached \"" << state << "\" (it is \""
                                       << status().state << "\")";
  }
  const nlohmann::json reported = {{"state", std::string(state)}};
  const auto reported_in_full = [&](const std::vector<RecordedEvent>& events) {
    const auto last_status = std::find_if(events.rbegin(), events.rend(),
                                          [](const RecordedEvent& event) { return event.name == "core://status"; });
    if (last_status == events.rend() || last_status->payload != reported) return false;
    return state != "ready" || std::any_of(events.rbegin(), last_status, [](const RecordedEvent& event) {
             return event.name == "core://ready";
           });
  };
  if (!wait_for_events(reported_in_full)) {
    return testing::AssertionFailure() << "the supervisor never reported \"" << state << "\" in a minute";
  }
  return testing::AssertionSuccess();
}

bool SupervisorHarness::wait_for_supervisor_end() {
  return eventually([&] { return !state_->core->supervisor_running.load(); });
}

bool SupervisorHarness::wait_for_events(const std::function<bool(const std::vector<RecordedEvent>&)>& done) {
  return eventually([&] { return done(shell_->events()); });
}

std::vector<nlohmann::json> SupervisorHarness::standin_records(const std::string& file) const {
  return read_json_lines(placement_.data_dir / "standin" / file);
}

std::vector<nlohmann::json> SupervisorHarness::shutdown_requests() const {
  std::vector<nlohmann::json> shutdowns;
  for (auto& record : standin_records("requests.jsonl")) {
    // Keeps requests whose head begins "POST /shutdown ", with the trailing space excluding longer
    // paths.
    if (record.at("head").get<std::string>().starts_with("POST /shutdown ")) shutdowns.push_back(record);
  }
  return shutdowns;
}

std::vector<std::pair<std::string, nlohmann::json>> names_and_payloads(const std::vector<RecordedEvent>& events) {
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const auto& event : events) out.emplace_back(event.name, event.payload);
  return out;
}

std::filesystem::path copy_runtime(const std::filesystem::path& directory) {
  const auto copy = directory / "runtime";
  // copy_symlinks keeps links as links instead of copying their targets, so the copy keeps the
  // sealed layout.
  std::filesystem::copy(bin_dir() / "runtime", copy,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  return copy;
}

std::vector<std::string> captured_log_lines() { return capturing_sink()->lines(); }

}  // namespace corvane::test
