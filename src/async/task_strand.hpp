#pragma once
// Whether a task runs on a strand: its handlers then never run two at a time, so
// a handler of its own (a deadline, a cancel) may touch what the task uses.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace corvane {

class AsyncRuntime;

using TaskStrand = boost::asio::strand<boost::asio::io_context::executor_type>;

inline bool runs_on_strand(const boost::asio::any_io_executor& executor) {
  return executor.target<TaskStrand>() != nullptr ||
         executor.target<boost::asio::strand<boost::asio::any_io_executor>>() != nullptr;
}

// Runs the task on a strand of its own without waiting for it, logging an escaped
// exception as spawn_detached does: handlers the task sets up (a deadline, a
// cancel from another thread) then never run beside it, and it needs no task more.
void spawn_on_own_strand(AsyncRuntime& runtime, boost::asio::awaitable<void> task);

}  // namespace corvane
