/*
 * Builds the diagnostic report by gathering its parts in order: a random reference, the local
 * time, version and build, the newest ring lines, the redacted core log tail, the core status and
 * standard-error tail, the core's own state and capability answers, the account row, key presence
 * and data directory facts. Blocking reads go to the blocking pool. The assembled text is made
 * valid UTF-8 and stored as a pending preview under a second random id. It is then answered inside
 * a JSON preview object whose core status is read again after the gathering.
 */
#include "diagnostics/report_builder.hpp"

#include <time.h>

#include <chrono>

#include "app/paths.hpp"
#include "auth/session_state.hpp"
#include "core/api/core_ops.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "corvane/version.hpp"
#include "crypto/random.hpp"
#include "diag/diagnostic_log.hpp"
#include "diag/redact.hpp"
#include "diagnostics/core_log_tail.hpp"
#include "diagnostics/report_layout.hpp"
#include "diagnostics/report_records.hpp"
#include "secrets/inventory.hpp"
#include "secrets/llm_providers.hpp"
#include "secrets/secret_store.hpp"
#include "text/utf8.hpp"
#include "updates/installed_build.hpp"

namespace corvane::diagnostics {
namespace {

// strftime returns 0 when the output would need more than 63 characters, which gives an empty
// string.
std::string formatted_time(std::chrono::system_clock::time_point when, bool local, const char* pattern) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm fields{};
  if (local) {
    ::localtime_r(&seconds, &fields);
  } else {
    ::gmtime_r(&seconds, &fields);
  }
  char buffer[64];
  const auto length = std::strftime(buffer, sizeof buffer, pattern, &fields);
  return std::string(buffer, length);
}

// Keeps only the newest kReportAppEvents (200) ring lines, dropping the oldest, before the
// key-word pass.
std::vector<std::string> newest_app_events() {
  auto lines = diag::diagnostic_ring_snapshot();
  if (lines.size() > kReportAppEvents) lines.erase(lines.begin(), lines.end() - kReportAppEvents);
  return with_key_words_redacted(std::move(lines));
}

// The two calls run one after the other. With no connection, a failed call or a status other than
// 200, that part of the summary keeps its defaults.
boost::asio::awaitable<CoreSummary> ask_core(std::optional<core::CoreConnection> connection) {
  CoreSummary summary;
  if (!connection) co_return summary;
  std::optional<nlohmann::json> no_query;
  std::optional<nlohmann::json> no_body;
  std::string state_op = "state.get";
  const auto state = co_await ops::call_core_op(state_op, no_query, no_body, *connection, true);
  if (state && state->status == 200) read_state_answer(state->data, summary);
  std::string capability_op = "providers.capability";
  const auto capabilities = co_await ops::call_core_op(capability_op, no_query, no_body, *connection, true);
  if (capabilities && capabilities->status == 200) summary.capability_lines = capability_lines_of(capabilities->data);
  co_return summary;
}

}  // namespace

// random_hex(4) gives eight hex digits, split four and four: "ab12cd34" becomes "CV-ab12-cd34".
std::expected<std::string, std::string> new_report_id() {
  auto hex = crypto::random_hex(4);
  if (!hex) return std::unexpected(hex.error());
  return "CV-" + hex->substr(0, 4) + "-" + hex->substr(4, 4);
}

std::string key_presence_summary() {
  using secrets::SecretScope;
  std::vector<std::string> lines;
  secrets::push_secret_status_line(lines, "indianapi", SecretScope::Fundamentals, "FUNDAMENTALS_INDIANAPI_API_KEY");
  secrets::push_secret_status_line(lines, "genka", SecretScope::Fundamentals, "FUNDAMENTALS_GENKA_API_KEY");
  secrets::push_secret_status_line(lines, "voice", SecretScope::Voice, "VOICE_GEMINI_API_KEY");
  secrets::push_secret_status_line(lines, "zerodhaKite", SecretScope::Portfolio, "PORTFOLIO_KITE_ACCESS_TOKEN");
  // Only whether a key is stored; an unreadable index or key leaves the providers out.
  secrets::OsVault vault;
  std::vector<std::string> stored;
  // readable becomes true only once the index is read and goes back to false on the first key read
  // error, so provider lines are added all or none. A provider with no stored key adds nothing.
  bool readable = false;
  if (const auto index = secrets::read_llm_provider_index(vault)) {
    readable = true;
    for (const auto& provider : *index) {
      const auto key = secrets::read_llm_provider_key(vault, provider);
      if (!key) {
        readable = false;
        break;
      }
      if (key->has_value()) stored.push_back("llm:" + provider + " yes");
    }
  }
  if (readable) lines.insert(lines.end(), stored.begin(), stored.end());
  std::string summary;
  // Puts a middle dot between items: lines "a" and "b" give "a · b".
  for (std::size_t i = 0; i < lines.size(); ++i) summary += (i == 0 ? "" : " \u00b7 ") + lines[i];
  return summary;
}

boost::asio::awaitable<std::expected<PageJson, std::string>> build_diagnostic_report(AppHandle app) {
  auto ref = new_report_id();
  if (!ref) co_return std::unexpected(ref.error());
  const auto home = diag::user_home_text();
  const std::optional<std::string_view> home_view = home ? std::optional<std::string_view>(*home) : std::nullopt;
  const auto data = data_dir();

  ReportParts parts;
  parts.ref = *ref;
  parts.generated = formatted_time(std::chrono::system_clock::now(), true, "%Y-%m-%d %H:%M:%S %z");
  parts.app_version = kVersion;
  parts.app_build = updates::installed_build_number();
  parts.app_events = newest_app_events();

  const auto log_path = data / "logs" / "corvane.log";
  // The tail reader runs on another thread, so it gets its own copies of the path and home rather
  // than views into this frame.
  const std::optional<std::string> home_copy = home;
  auto read_tail = [log_path, home_copy] {
    return read_core_log_tail(log_path, home_copy ? std::optional<std::string_view>(*home_copy) : std::nullopt);
  };
  parts.core_lines = co_await run_blocking(app->runtime(), read_tail);

  auto& record = *core::core_state(app).core;
  const auto status = core::core_status_snapshot(record);
  parts.core_state = status.state;
  parts.stderr_tail = redact_stderr_tail(status.stderr_tail, home_view);

  const std::optional<core::CoreConnection> connection = core::current_core_connection(record);
  parts.core = co_await ask_core(connection);
  auto read_account = [app] { return auth::read_account_summary(app); };
  const auto summary = co_await run_blocking(app->runtime(), read_account);
  parts.account = account_row_value(summary);
  auto read_keys = [] { return key_presence_summary(); };
  parts.keys = co_await run_blocking(app->runtime(), read_keys);

  std::error_code ignored;
  // symlink_status counts a .env that is a link as present without following it; an error reads as
  // absent.
  parts.env_present = std::filesystem::exists(std::filesystem::symlink_status(data / ".env", ignored));
  // The home part of the data directory is redacted when the home is known.
  parts.data_dir = home ? diag::redact_home_path(data.string(), *home) : data.string();

  // Every part is text already, but a path or a stored e-mail may hold any bytes.
  const std::string text = text::utf8_lossy(assemble_report_text(parts));
  // A second random id, separate from the user-facing reference, keys the stored preview that
  // export looks up.
  auto id = crypto::random_hex(16);
  if (!id) co_return std::unexpected(id.error());
  report_records(app).previews.push({*id, *ref, text, parts.app_events.size(), parts.core_lines.size()});

  // Status is read again so the object shows the core as it is after the gathering, while the text
  // keeps the earlier snapshot.
  const auto after = core::core_status_snapshot(record);
  PageJson preview;
  preview["app_version"] = kVersion;
  preview["app_build"] = parts.app_build;
  preview["platform"] = std::string(kOsName) + " " + std::string(kArchName);
  // The object leaves out the standard-error tail, which only the scrubbed text carries, and
  // passes any launch error through the secret-token redactor.
  preview["core"] = {{"state", after.state},
                     {"attempts", after.attempts},
                     {"launch_error", after.launch_error ? PageJson(diag::redact_secret_tokens(*after.launch_error))
                                                         : PageJson(nullptr)},
                     {"stderr_tail", "[scrubbed; see text]"}};
  preview["vault_backend"] = kVaultName;
  // The fixed +00:00 is correct because gmtime_r fills the fields in UTC.
  preview["generated_at_utc"] = formatted_time(std::chrono::system_clock::now(), false, "%Y-%m-%dT%H:%M:%S+00:00");
  preview["note"] = kReportNote;
  preview["id"] = *id;
  preview["ref"] = *ref;
  preview["text"] = text;
  preview["app_events"] = parts.app_events.size();
  preview["core_lines"] = parts.core_lines.size();
  // Counts the UTF-8 bytes of the final text, not its characters.
  preview["bytes"] = text.size();
  co_return preview;
}

}  // namespace corvane::diagnostics
