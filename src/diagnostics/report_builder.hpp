#pragma once
// Builds a diagnostic report: gathers the rows, the newest diagnostic lines, the
// core's log and standard-error tails, keeps the text as a pending preview and
// answers the preview object the Support pane shows before anything is saved.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane::diagnostics {

inline constexpr std::string_view kReportNote =
    "Scrubbed by design: contains no secret values, researched subjects, URLs, or third-party addresses.";
inline constexpr std::size_t kReportAppEvents = 200;

// "CV-xxxx-xxxx" from four random bytes; the error is the random source's.
std::expected<std::string, std::string> new_report_id();

// "indianapi no · genka no · voice no · zerodhaKite no" and one "llm:<id> yes" per
// stored provider key. Blocks on the keyring.
std::string key_presence_summary();

// The preview object, members in the order the Support pane lists them; the
// error is only the random source's. The text is stored for export.
boost::asio::awaitable<std::expected<PageJson, std::string>> build_diagnostic_report(AppHandle app);

}  // namespace corvane::diagnostics
