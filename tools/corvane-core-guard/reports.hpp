#pragma once
// Writes one record to the host. A host that is gone is not an error here: the
// control pipe's end of file tells the guard the same thing a moment later.
#include <unistd.h>

#include <cerrno>

#include "core/guard_protocol.hpp"

namespace corvane_guard {

namespace guard = corvane::core::guard;

inline void send_report(guard::ReportKind kind, std::int32_t value, std::uint64_t extra) {
  const guard::Report report{static_cast<std::uint32_t>(kind), value, extra};
  while (::write(guard::kReportFd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

}  // namespace corvane_guard
