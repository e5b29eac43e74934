#pragma once
// The supervisor's reporting as the application sees it: events to the web
// interface (every "detail" redacted), the tray status line, the diagnostic log,
// and keeping the hydrated flag, in-flight requests and local speech in step
// with the core.
#include <memory>

#include "app/app.hpp"
#include "core/core_event_sink.hpp"

namespace corvane::core {

std::shared_ptr<CoreEventSink> core_status_sink(AppHandle app);

}  // namespace corvane::core
