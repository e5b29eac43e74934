#pragma once
// Helpers of the supervisor tests: the built guard programs and stand-in, a
// scenario for the stand-in, the process tree it reports, and running a task on
// a test's own io_context.
#include <sys/types.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::test {

std::filesystem::path guard_program();
std::filesystem::path never_empty_guard_program();
std::filesystem::path standin_program();

// Writes <data_dir>/standin/scenario.json.
void write_scenario(const std::filesystem::path& data_dir, const nlohmann::json& scenario);

// role -> pid from <data_dir>/standin/tree.jsonl.
std::map<std::string, pid_t> tree_members(const std::filesystem::path& data_dir);

// True while the pid names a process that has not ended (a zombie has ended).
bool process_running(pid_t pid);

// Waits, without any timing claim, until none of the pids runs; false when one
// still runs after `patience`.
[[nodiscard]] bool wait_until_gone(const std::vector<pid_t>& pids, std::chrono::seconds patience = std::chrono::seconds(20));

template <class T>
T run_task(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.restart();
  io.run();
  return result.get();
}

}  // namespace corvane::test
