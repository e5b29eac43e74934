#pragma once

#include <filesystem>
#include <string>

namespace corvane::codegen {

// Each generator writes one C++ source; a failure is reported as text.
std::string generate_command_table(const std::filesystem::path& contract, const std::filesystem::path& out);
std::string generate_asset_table(const std::filesystem::path& packed_dir, const std::filesystem::path& out,
                                 const std::filesystem::path& depfile);

// Writes `text` to `path` only when it differs, so unchanged tables do not rebuild.
std::string write_if_changed(const std::filesystem::path& path, const std::string& text);

std::string cpp_string_literal(const std::string& text);

}  // namespace corvane::codegen
