#pragma once
// Small conversions from the subsystems' results to command answers.
#include <expected>
#include <string>

#include "commands/command_call.hpp"

namespace corvane::commands {

inline CommandOutcome failed(std::string text) { return std::unexpected(PageJson(std::move(text))); }

inline CommandOutcome null_or_failed(const std::expected<void, std::string>& outcome) {
  if (outcome) return PageJson(nullptr);
  return failed(outcome.error());
}

}  // namespace corvane::commands
