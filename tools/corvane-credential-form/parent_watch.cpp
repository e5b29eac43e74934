#include "parent_watch.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace corvane::form {
namespace {

pid_t g_parent = -1;

}  // namespace

bool bind_to_parent(const char* parent_variable_value) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  if (parent_variable_value == nullptr) return false;
  const char* end = parent_variable_value + std::strlen(parent_variable_value);
  long long parent = 0;
  const auto parsed = std::from_chars(parent_variable_value, end, parent);
  if (parsed.ec != std::errc() || parsed.ptr != end || parent <= 1) return false;
  // Checked after arming the signal: a parent that died before is caught here.
  if (static_cast<long long>(::getppid()) != parent) return false;
  if (::prctl(PR_SET_DUMPABLE, 0) != 0) return false;
  g_parent = static_cast<pid_t>(parent);
  return true;
}

bool watch_parent(QObject* owner) {
  if (g_parent <= 1) return false;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, g_parent, 0));
  if (pidfd < 0) return false;
  // The pid may have been reused between the check and the open.
  if (::getppid() != g_parent) {
    ::close(pidfd);
    return false;
  }
  auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, [] { std::_Exit(1); });
  return true;
}

}  // namespace corvane::form
