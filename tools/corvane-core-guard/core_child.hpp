#pragma once
// The forked child that becomes the core: it joins its own process group and ties
// its life to the guard before anything of the core runs, so nothing the core
// starts can escape the guard's tree.
#include <sys/types.h>

#include <cstdint>

#include "core/guard_protocol.hpp"

namespace corvane_guard {

namespace guard = corvane::core::guard;

// What the child sends back through the exec pipe when a step fails.
struct ChildFailure {
  std::uint64_t step = 0;  // guard::ChildStep
  std::int32_t error = 0;  // errno
};

// Never returns: execs the core, or writes a ChildFailure to `failure_fd` and exits.
[[noreturn]] void become_core(pid_t guard_pid, int failure_fd, const char* program, const char* working_directory,
                              char* const core_argv[]);

}  // namespace corvane_guard
