#pragma once
// Reads the JSON test tables. The URL Standard's data holds lone UTF-16 surrogate
// escapes, which a browser turns into U+FFFD before parsing; they are replaced the
// same way so the JSON reader accepts the file.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace corvane::url::test {

nlohmann::json read_json_file(const std::filesystem::path& path);

}  // namespace corvane::url::test
