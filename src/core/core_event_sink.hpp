#pragma once
// How the supervisor reports: every state change, launch error and event goes
// through this interface, never straight to the web interface.
#include <string_view>

#include "json/page_json.hpp"

namespace corvane::core {

class CoreEventSink {
 public:
  virtual ~CoreEventSink() = default;
  virtual void on_state(std::string_view state) = 0;
  virtual void on_launch_error(std::string_view text) = 0;
  virtual void emit_event(std::string_view event, PageJson payload) = 0;
  virtual void on_stderr_tail(std::string_view text) = 0;
};

}  // namespace corvane::core
