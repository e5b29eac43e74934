/*
 * Checks the diagnostic report that ReportHost::preview returns: its JSON fields and their order,
 * and the text's header rows, event, log and stderr sections. Each test fills the report's sources
 * first: vault entries through store, the core's status and connection through the host's guarded
 * values, the log file and the diagnostic ring. Only then does it build the preview, since the
 * report reads those sources at build time. The last test plants secret-looking values in every
 * source and checks that none reaches the text, the JSON or the file saved through
 * diagnostics_export, while the account email still does.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/core_supervisor.hpp"
#include "corvane/version.hpp"
#include "diag/diagnostic_log.hpp"
#include "diagnostics/report_builder.hpp"
#include "diagnostics/report_records.hpp"
#include "diagnostics/report/report_host.hpp"
#include "secrets/vault.hpp"
#include "support/standin_core.hpp"

namespace corvane::test {
namespace {

// Splits on '\n' and keeps only lines that a newline ends, so text after the last newline is
// dropped: "a\nb" gives {"a"} and an empty string gives no lines. The report text ends with a
// newline, so no report line is lost.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Turns a failed vault write into an exception, so a test cannot go on against a vault that is
// missing its setup.
void store(const std::string& key, const std::string& value) {
  auto stored = secrets::vault_set(key, value);
  if (!stored) throw std::runtime_error(stored.error());
}

// A fresh host with nothing stored and no core connection; the other report tests are read as
// changes from this baseline.
TEST_F(ReportTest, SignedOutWithoutCore) {
  ReportHost host;
  const auto preview = host.preview();

  EXPECT_EQ(preview["app_version"], kVersion);
  EXPECT_EQ(preview["app_build"], 20);
  EXPECT_EQ(preview["platform"], "linux x86_64");
  // The JSON never carries the stderr tail itself, only a pointer to the text section, which holds
  // the redacted form.
  EXPECT_EQ(preview["core"], nlohmann::json::parse(
                                 R"({"state":"stopped","attempts":0,"launch_error":null,"stderr_tail":"[scrubbed; see text]"})"));
  EXPECT_EQ(preview["vault_backend"], "system keyring");
  EXPECT_EQ(preview["note"],
            "Scrubbed by design: contains no secret values, researched subjects, URLs, or third-party addresses.");
  // The id is 32 lowercase hex digits; ref is the short CV-xxxx-xxxx form that also heads and
  // closes the text.
  EXPECT_TRUE(std::regex_match(preview["id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  const std::string ref = preview["ref"];
  EXPECT_TRUE(std::regex_match(ref, std::regex("CV-[0-9a-f]{4}-[0-9a-f]{4}")));
  EXPECT_TRUE(std::regex_match(preview["generated_at_utc"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)")));
  const std::string text = preview["text"];
  // bytes is the std::string size, a byte count, which differs from the character count because
  // '·' and '—' take several bytes each.
  EXPECT_EQ(preview["bytes"], text.size());

  const auto lines = lines_of(text);
  // Needs at least 14 lines so that the rows at indexes 3 to 11, index 12 and index 13 can all be
  // read.
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[0], "=== CORVANE DIAGNOSTIC REPORT ===");
  EXPECT_EQ(lines[1], "ref            " + ref);
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(generated      \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")));
  // Nine rows, indexes 3 to 11, each with its label padded to fifteen columns.
  const std::vector<std::string> rows(lines.begin() + 3, lines.begin() + 12);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "app / core     " + std::string(kVersion) + " (build 20) / not running",
                      "os             linux · x86_64",
                      "account        signed out",
                      "llm            unknown",
                      "keys           indianapi no · genka no · voice no · zerodhaKite no",
                      "core           stopped",
                      ".env           absent",
                      "data dir       ~/.local/share/Corvane",
                      "vault          system keyring",
                  }));
  // The blank line right after the vault row means no capability rows follow, since no core is
  // connected.
  EXPECT_EQ(lines[12], "");
  EXPECT_TRUE(lines[13].starts_with("=== APP EVENTS (last "));
  EXPECT_EQ(text.find("capability"), std::string::npos);
  // The build line written before the report is part of it.
  EXPECT_NE(text.find(" action support.diagnostics.build\n\n=== CORE LOG (last 0 eligible lines) ===\n"
                      "(no core log yet)\n\n=== CORE STDERR (last 32 KB) ===\n"
                      "(clean — the core has not written to stderr)\n\n=== END " + ref + " ===\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("=== END " + ref + " ===\n"));
  EXPECT_EQ(preview["core_lines"], 0);
  // The ring may hold events from earlier tests, so the expected count is its size capped at 200,
  // not a fixed number.
  EXPECT_EQ(preview["app_events"].get<std::size_t>(), std::min<std::size_t>(diag::diagnostic_ring_snapshot().size(), 200));
}

// The expected key order is not alphabetical, so this passes only if the built object keeps its
// members in insertion order.
TEST_F(ReportTest, MembersComeInTheirListedOrder) {
  ReportHost host;
  // Builds through build_diagnostic_report directly, waiting on the app's runtime, so the result's
  // has_value can be checked before preview's JSON is read.
  const auto built = block_on(host.app()->runtime(), diagnostics::build_diagnostic_report(host.app()));
  ASSERT_TRUE(built.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : built->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "app_build", "platform", "core", "vault_backend",
                                            "generated_at_utc", "note", "id", "ref", "text", "app_events",
                                            "core_lines", "bytes"}));
  std::vector<std::string> core_keys;
  for (const auto& [key, value] : (*built)["core"].items()) core_keys.push_back(key);
  EXPECT_EQ(core_keys, (std::vector<std::string>{"state", "attempts", "launch_error", "stderr_tail"}));
}

TEST_F(ReportTest, ReadyCoreAddsItsVersionLlmRuntimeAndCapabilities) {
  StandinCore standin;
  ReportHost host;
  host.core().current_connection.with([&](std::optional<core::CoreConnection>& c) noexcept { c = standin.connection(); });
  host.core().status.with([](core::CoreStatus& s) noexcept { s.state = "ready"; });

  const std::string text = host.preview()["text"];
  EXPECT_NE(text.find("app / core     " + std::string(kVersion) + " (build 20) / 0.2.18\n"), std::string::npos) << text;
  EXPECT_NE(text.find("llm            openai / gpt-4.1 · key present: yes\n"), std::string::npos);
  // The stand-in reports its real uptime, so only the line's shape is fixed.
  EXPECT_TRUE(std::regex_search(text, std::regex("core           ready · uptime [0-9]+s · mode research · caps_locked no\n")))
      << text;
  // Capability rows follow the vault row directly; a provider without capabilities ends in "· "
  // with a trailing space.
  EXPECT_NE(text.find("vault          system keyring\n"
                      "capability     yahoo · ok · fundamentals NO · prices OK\n"
                      "capability     zerodha · needs_login · holdings OK · prices OK\n"
                      "capability     fundamentals-pro · disabled · \n\n"),
            std::string::npos)
      << text;
}

// A stored session token marks the account as signed in. The stored since value 1700000000 shows
// as 14 Nov 2023, and "apple" shows as "Apple". A key with a ".disabled" entry of "1" shows as
// yes(off). The llm index names openai and anthropic, but only anthropic has a key stored, and
// only anthropic gets a row.
TEST_F(ReportTest, AccountAndKeyRows) {
  store("app/AUTH_SESSION_TOKEN", "session-token-value");
  store("app/AUTH_EMAIL", "owner@example.com");
  store("app/AUTH_PROVIDER", "apple");
  store("app/AUTH_SINCE", "1700000000");
  store("fundamentals/FUNDAMENTALS_GENKA_API_KEY", "genka-key-value");
  store("voice/VOICE_GEMINI_API_KEY", "voice-key-value");
  store("voice/VOICE_GEMINI_API_KEY.disabled", "1");
  store("llm-provider/_index", "openai,anthropic");
  store("llm-provider/anthropic", "anthropic-key-value");
  ReportHost host;
  const std::string text = host.preview()["text"];
  EXPECT_NE(text.find("\naccount        owner@example.com · Apple · since 14 Nov 2023\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nkeys           indianapi no · genka yes(on) · voice yes(off) · zerodhaKite no · llm:anthropic yes\n"),
            std::string::npos)
      << text;
}

// Secrets planted in every source of the report reach neither the text, nor its
// JSON, nor the saved file; the home directory shows as "~".
TEST_F(ReportTest, CanaryValuesNeverLeave) {
  // The home path is planted too, and the report must show it as "~".
  const std::string home = std::getenv("HOME");
  const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
  // Mixes key=value secrets, a bearer header, a bare value after "token", a 40-digit hex string, a
  // URL with a query, a third-party email and a path under home.
  const std::string planted = "password=hunter2 api_key=abcd1234efgh5678 Authorization: Bearer s3cret token  s3cret " +
                              hex40 + " https://x.test/?k=v someone.else@other.org " + home + "/notes.txt";
  store("app/AUTH_SESSION_TOKEN", "canary-session-7f3a9b");
  store("app/AUTH_EMAIL", "owner@example.com");
  store("app/AUTH_PROVIDER", "google");
  store("fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY", "canary-indianapi-5e1d");
  store("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "canary-kite-2c8f");
  store("llm-provider/_index", "openai");
  store("llm-provider/openai", "canary-llm-9a4b");
  // The log goes where the core log section reads it, with an INFO line from corvane.core carrying
  // the planted text.
  std::filesystem::create_directories(data_dir() / "logs");
  std::ofstream(data_dir() / "logs" / "corvane.log") << "2025-12-13 INFO corvane.core " << planted << "\n";

  ReportHost host;
  // A failed core with the planted text in both its stderr tail and its launch error, so the core
  // section and the JSON's core object both meet it.
  host.core().status.with([&](core::CoreStatus& s) noexcept {
    s.state = "failed";
    s.stderr_tail = "Traceback\n" + planted + "\n";
    s.launch_error = planted;
  });
  // The diagnostic ring gets the planted text as well, so the app events section is covered.
  diag::append_diagnostic_line("test", "canary", planted);

  const auto preview = host.preview();
  const std::string text = preview["text"];
  // The save dialog's answer is scripted before the export, so diagnostics_export gets a path
  // without a display.
  host.shell().script_save_dialog(FileDialogAnswer(std::filesystem::path(home) / "saved.txt"));
  // Exports by the preview's id, so the saved file must match the previewed text byte for byte.
  const auto saved = host.call("diagnostics_export", {{"reportId", preview["id"]}});
  ASSERT_TRUE(saved.has_value()) << saved.error().dump();
  const std::string file = read_file(home + "/saved.txt");
  EXPECT_EQ(file, text);

  const std::vector<std::string> secrets = {"hunter2",      "abcd1234efgh5678",    "s3cret",
                                            hex40,          "x.test",              "k=v",
                                            "someone.else", home,                  "canary-session-7f3a9b",
                                            "canary-indianapi-5e1d", "canary-kite-2c8f", "canary-llm-9a4b"};
  // Each of the three outputs is checked for every secret, and each must still hold the account
  // email, which the account row is allowed to show.
  for (const auto& [name, where] : {std::pair<const char*, std::string>{"text", text},
                                    {"json", preview.dump()},
                                    {"file", file}}) {
    for (const auto& secret : secrets) EXPECT_EQ(where.find(secret), std::string::npos) << secret << " in " << name;
    EXPECT_NE(where.find("owner@example.com"), std::string::npos) << name;
  }
  EXPECT_NE(text.find("~/notes.txt"), std::string::npos);
  // The Kite token's presence is still reported as yes(on) even though its value is gone.
  EXPECT_NE(text.find("zerodhaKite yes(on)"), std::string::npos);
}

}  // namespace
}  // namespace corvane::test
