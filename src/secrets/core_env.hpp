#pragma once
// The one default that comes from a file instead of the vault: LLM_PROVIDER in
// the ".env" file of the data directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::secrets {

inline constexpr std::size_t kEnvFileReadLimit = 1024 * 1024;

// LLM_PROVIDER of <data directory>/.env, or nothing. Never fails: a missing,
// unreadable, non-regular or non-UTF-8 file means no default.
std::optional<std::string> read_core_env_value();

// The same for a given file.
std::optional<std::string> read_llm_provider_default(const std::filesystem::path& env_file);

// The value of the last LLM_PROVIDER line of the text (already UTF-8).
std::optional<std::string> llm_provider_from_env_text(std::string_view text);

}  // namespace corvane::secrets
