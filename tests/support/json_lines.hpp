#pragma once
// Reading the JSON-lines records that another process, such as the stand-in
// core, appends while a test polls them.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_files.hpp"

namespace corvane::test {

// The records whose lines are whole. The writer appends a line at a time, but a
// reader can meet one half copied in (a line across a page of the file): a last
// line without its line end is left for a later read.
inline std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  std::vector<nlohmann::json> records;
  for (std::size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    records.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  }
  return records;
}

}  // namespace corvane::test
