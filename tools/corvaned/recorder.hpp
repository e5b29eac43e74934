#pragma once
// The stand-in's JSON-lines records under $CORVANE_DATA_DIR/standin. They hold the
// control token and the secrets the host hands over, so they are written only when
// the scenario asks for recording, and with mode 0600.
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvaned {

class Recorder {
 public:
  Recorder(std::optional<std::filesystem::path> standin_dir, bool enabled);
  // Appends one line to the named file (one write call, so concurrent lines never mix).
  void append(std::string_view file_name, const nlohmann::json& record) const;
  bool enabled() const { return dir_.has_value(); }

 private:
  std::optional<std::filesystem::path> dir_;
};

}  // namespace corvaned
