#pragma once
// Who else follows the core's state (the tray's status line): registered in the
// managed state by the layer above, told by the core status sink after its
// diagnostic line.
#include <string_view>

#include "app/app.hpp"

namespace corvane::core {

class CoreStateListener {
 public:
  virtual ~CoreStateListener() = default;
  virtual void on_core_state(App& app, std::string_view state) = 0;
};

}  // namespace corvane::core
