#pragma once
// One call of a host command as it reaches the dispatcher, with the channel its
// body answers through. The channel answers exactly once: a later answer is
// ignored, and a channel dropped without an answer answers
// "The command failed unexpectedly." so that no page promise hangs.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "json/args_json.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {

// A JSON value on success; on failure a JSON string, or a CoreError object for
// core_request. Objects keep the order their members were written in, which is
// the order the page reads them in.
using CommandOutcome = std::expected<PageJson, PageJson>;

inline constexpr std::string_view kUnexpectedFailure = "The command failed unexpectedly.";

class CommandResponder {
 public:
  using Sink = std::function<void(CommandOutcome)>;

  CommandResponder(std::string command, Sink sink);
  CommandResponder(CommandResponder&&) noexcept = default;
  CommandResponder& operator=(CommandResponder&&) noexcept = default;
  ~CommandResponder();

  void answer(CommandOutcome outcome);
  // Answers kUnexpectedFailure and logs why at Error.
  void fail_unexpectedly(std::string_view why);

 private:
  struct Channel {
    std::string command;
    Sink sink;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<Channel> channel_;
};

struct CommandCall {
  std::string name;
  std::string window_label;  // the calling window, from the host's own record
  ParsedArgs args;
  CommandResponder responder;
};

}  // namespace corvane::commands
