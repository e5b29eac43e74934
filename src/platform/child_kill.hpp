#pragma once
// Ends a launched child that leads its own process group (a new session or
// group): SIGKILL to the whole group, then the wait for the leader. Whatever
// the child started in its group ends with it.
#include <string>

#include "platform/process_launcher.hpp"

namespace corvane::platform {

// The child must not have been waited for yet: while it is unreaped its pid
// still names its group, so the kill cannot reach a stranger. Answers the
// system's text of a failed kill or wait, else nothing.
std::optional<std::string> kill_and_reap_child(ChildProcess& child);

}  // namespace corvane::platform
