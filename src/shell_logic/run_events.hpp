#pragma once
// What the host does when its event loop ends.
#include <chrono>

#include "app/app.hpp"

namespace corvane {

// Deadline of the core stop when the loop ends without any quit path having run.
inline constexpr std::chrono::seconds kExitStopDeadline{5};

// The loop is ending: unless a quit is already under way, stop the core within
// five seconds, blocking the calling (event-loop) thread until that is done.
void on_loop_exit(const AppHandle& app);

}  // namespace corvane
