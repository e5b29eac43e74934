#pragma once
// The guard's view of its process tree. As a child subreaper the guard inherits
// every orphan below it, so "descendant of the guard" covers whatever the core
// started, also after a setsid() and a double fork.
#include <sys/types.h>

#include <vector>

namespace corvane_guard {

// Every process below `root`, zombies included. Read from
// /proc/<pid>/task/<tid>/children when the kernel has it, else by a PPid scan of /proc.
std::vector<pid_t> descendants_of(pid_t root);

}  // namespace corvane_guard
