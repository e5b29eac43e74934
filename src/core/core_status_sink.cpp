/*
 * Adapts the supervisor's event sink to the application. State changes go to the diagnostic log,
 * to an optional listener and to the web interface. Every event passes through emit_event, which
 * voids hydration, in-flight requests and speech when a core starts or ends, and starts
 * rehydration on ready.
 */
#include "core/core_status_sink.hpp"

#include "auth/account_state.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_events.hpp"
#include "core/core_readiness.hpp"
#include "core/core_state_listener.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/stop_speech.hpp"
#include "diag/diagnostic_log.hpp"
#include "diag/redact.hpp"

namespace corvane::core {
namespace {

// Parameters live in the coroutine frame, so the control outlives the detached task.
boost::asio::awaitable<void> stop_local_speech(std::shared_ptr<speech::SpeechControl> speech) {
  co_await speech::stop_speech_now(*speech);
}

class CoreStatusSink : public CoreEventSink {
 public:
  explicit CoreStatusSink(AppHandle app) : app_(std::move(app)) {}

  // Order: the diagnostic line first, then the listener if one is registered, then the status
  // event.
  void on_state(std::string_view state) override {
    diag::append_diagnostic_line("core", "state", state);
    if (const auto listener = app_->state().get<CoreStateListener>()) listener->on_core_state(*app_, state);
    emit_event("core://status", {{"state", std::string(state)}});
  }

  void on_launch_error(std::string_view text) override {
    emit_event("core://crashed", {{"detail", std::string(text)}});
  }

  void emit_event(std::string_view event, PageJson payload) override {
    if (event == "core://starting" || event == "core://crashed" || event == "core://restart-exhausted") {
      // Whatever the running core held or was asked is void from here on.
      const auto host = app_->state().get<HostState>();
      const auto registry = app_->state().get<Guarded<CancelRegistry>>();
      const auto speech = app_->state().get<speech::SpeechControl>();
      // The reset runs only when all three are registered; the event is emitted below either way.
      if (host && registry && speech) {
        host->hydrated.store(false);
        cancel_all_core_requests(*registry);
        spawn_detached(app_->runtime(), stop_local_speech(speech));
      }
    } else if (event == "core://ready") {
      // Detached, so the sink returns without waiting for the command lock that rehydration takes.
      spawn_detached(app_->runtime(), rehydrate_after_ready(app_));
    }
    // A string detail is redacted in place; other payloads pass unchanged.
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
