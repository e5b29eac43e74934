#pragma once
// The receipt of the import from the earlier macOS edition, kept as
// "swift-import-receipt.json" in the data directory. This host never writes
// it; it only reports one that is there.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/async_mutex.hpp"
#include "json/page_json.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kImportReceiptFile = "swift-import-receipt.json";
inline constexpr std::size_t kImportReceiptLimit = 1048576;

inline constexpr std::string_view kReceiptOpenFailedText =
    "The Swift import receipt is unreadable. Retry import to replace it.";
inline constexpr std::string_view kReceiptUnreadableText = "Import receipt is unreadable.";
inline constexpr std::string_view kReceiptTooLargeText = "Import receipt exceeds its size limit.";
inline constexpr std::string_view kReceiptVersionText = "Import receipt version is not supported.";
inline constexpr std::string_view kReceiptJobStoppedText = "Import receipt could not be read.";

struct ImportReport {
  std::uint32_t version = 2;
  bool ran = false;
  std::string state = "not_started";
  std::string session = "fresh_sign_in";
  std::uint64_t updated_at = 0;
  std::vector<std::string> imported;
  std::vector<std::string> already_present;
  std::vector<std::string> skipped;
  std::vector<std::string> unreadable;
};

// The keys in their declared order.
PageJson import_report_json(const ImportReport& report);

// Lenient: missing keys take empty values, unknown keys are ignored, a repeated
// key, a wrong type or trailing text is an error (kReceiptUnreadableText).
std::expected<ImportReport, std::string> parse_import_report(std::string_view text);

// Held for as long as an import runs; never held by this host's own commands.
AsyncMutex& import_lock();

// The receipt in the data directory, none, or the user-facing error.
std::expected<std::optional<ImportReport>, std::string> read_import_receipt(const std::filesystem::path& data_dir);

}  // namespace corvane::secrets
