#pragma once
// The process-wide audit directory cell: the data directory's logs directory, recorded
// once by the setup hook. Until then no audit line reaches a file.
#include <filesystem>
#include <optional>

namespace corvane {

// Records the logs directory; false (and the first value kept) when one is already recorded.
bool record_data_logs_dir(std::filesystem::path logs_dir);

// The recorded logs directory, where audit.log lives; nullopt before the setup hook.
std::optional<std::filesystem::path> audit_log_dir();

// The data directory: the parent of the recorded logs directory; nullopt before the setup hook.
std::optional<std::filesystem::path> recorded_data_dir();

}  // namespace corvane
