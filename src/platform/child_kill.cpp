#include "platform/child_kill.hpp"

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {

std::optional<std::string> kill_and_reap_child(ChildProcess& child) {
  if (child.pid() <= 0) return std::nullopt;
  // ESRCH: the group is gone already (only possible once the leader was reaped).
  if (::kill(-child.pid(), SIGKILL) != 0 && errno != ESRCH) {
    const int error = errno;
    child.signal(SIGKILL);
    child.wait();
    return std::string(std::strerror(error));
  }
  child.wait();
  return std::nullopt;
}

}  // namespace corvane::platform
