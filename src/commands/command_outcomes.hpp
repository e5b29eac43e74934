#pragma once
// Small conversions from the subsystems' results to command answers.
#include <expected>
#include <string>

#include "commands/command_call.hpp"

namespace corvane::commands {

inline CommandOutcome failed(std::string text) { return std::unexpected(nlohmann::json(std::move(text))); }

inline CommandOutcome null_or_failed(const std::expected<void, std::string>& outcome) {
  if (outcome) return nlohmann::json(nullptr);
  return failed(outcome.error());
}

}  // namespace corvane::commands
