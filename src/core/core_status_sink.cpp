#include "core/core_status_sink.hpp"

#include "app/app_state.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_events.hpp"
#include "core/core_readiness.hpp"
#include "shell_logic/tray/tray_status.hpp"
#include "diag/redact.hpp"
#include "desktop/stop_speech.hpp"

namespace corvane::core {
namespace {

// Parameters live in the coroutine frame, so the state outlives the detached task.
boost::asio::awaitable<void> stop_local_speech(std::shared_ptr<AppState> state) {
  co_await speech::stop_speech_now(state->speech);
}

class CoreStatusSink : public CoreEventSink {
 public:
  explicit CoreStatusSink(AppHandle app) : app_(std::move(app)) {}

  void on_state(std::string_view state) override {
    update_tray_status_line(*app_, state);
    emit_event("core://status", {{"state", std::string(state)}});
  }

  void on_launch_error(std::string_view text) override {
    emit_event("core://crashed", {{"detail", std::string(text)}});
  }

  void emit_event(std::string_view event, nlohmann::json payload) override {
    if (event == "core://starting" || event == "core://crashed" || event == "core://restart-exhausted") {
      // Whatever the running core held or was asked is void from here on.
      if (const auto state = app_->state().get<AppState>()) {
        state->host->hydrated.store(false);
        cancel_all_core_requests(*state->cancel_registry);
        spawn_detached(app_->runtime(), stop_local_speech(state));
      }
    } else if (event == "core://ready") {
      spawn_detached(app_->runtime(), rehydrate_after_ready(app_));
    }
    if (payload.is_object()) {
      if (const auto detail = payload.find("detail"); detail != payload.end() && detail->is_string()) {
        *detail = diag::redact_secret_tokens(detail->get<std::string>());
      }
    }
    emit_core_event(app_, event, payload);
  }

  void on_stderr_tail(std::string_view) override {}

 private:
  AppHandle app_;
};

}  // namespace

std::shared_ptr<CoreEventSink> core_status_sink(AppHandle app) { return std::make_shared<CoreStatusSink>(std::move(app)); }

}  // namespace corvane::core
