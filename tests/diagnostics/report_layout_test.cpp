/*
 * Pins the fallback text of the pure layout functions behind the diagnostic report.
 * read_state_answer reads the core's state reply into a CoreSummary, and capability_lines_of turns
 * the providers reply into lines. account_row_value renders the account row, redact_stderr_tail
 * cleans the stderr tail, and assemble_report_text joins a ReportParts into the final text. The
 * inputs include wrong types, missing fields and non-objects. signed_out_parts gives a baseline
 * that each text test changes only where it needs to.
 */
#include "diagnostics/report_layout.hpp"

#include <gtest/gtest.h>

namespace corvane::diagnostics {
namespace {

using nlohmann::json;

// One state answer, with the version, llm line and runtime line read_state_answer must produce
// from it; version is nullopt when the answer has no string version.
struct StateCase {
  const char* name;
  json data;
  std::optional<std::string> version;
  std::string llm;
  std::string runtime;
};

TEST(ReportLayout, StateAnswerShapes) {
  // Uptime is cut toward zero, so 12.9 gives 12, and ±1e300 clamps to the int64 limits. Fields of
  // the wrong type fall back: a non-string version gives none, a non-boolean key_set gives "no", a
  // string uptime gives 0, and a non-string mode gives "—".
  const std::vector<StateCase> cases = {
      {"full", json::parse(R"({"version":"0.2.18","llm":{"provider":"openai","model":"gpt-4.1","key_set":true},
                              "uptime_s":5400,"mode":"research","caps_locked":true})"),
       "0.2.18", "openai / gpt-4.1 · key present: yes", "uptime 5400s · mode research · caps_locked yes"},
      {"no llm", json::parse(R"({"uptime_s":1})"), std::nullopt, "? / ? · key present: no",
       "uptime 1s · mode — · caps_locked no"},
      {"fractional uptime", json::parse(R"({"uptime_s":12.9,"mode":"paper"})"), std::nullopt,
       "? / ? · key present: no", "uptime 12s · mode paper · caps_locked no"},
      {"negative huge uptime saturates", json::parse(R"({"uptime_s":-1e300})"), std::nullopt,
       "? / ? · key present: no", "uptime -9223372036854775808s · mode — · caps_locked no"},
      {"positive huge uptime saturates", json::parse(R"({"uptime_s":1e300})"), std::nullopt,
       "? / ? · key present: no", "uptime 9223372036854775807s · mode — · caps_locked no"},
      {"key_set not a boolean, fields of other types", json::parse(R"({"version":2,"llm":{"provider":1,"model":"m",
                              "key_set":"true"},"uptime_s":"12","mode":3,"caps_locked":"yes"})"),
       std::nullopt, "? / m · key present: no", "uptime 0s · mode — · caps_locked no"},
      {"not an object", json::array({1, 2}), std::nullopt, "? / ? · key present: no",
       "uptime 0s · mode — · caps_locked no"},
  };
  // A fresh CoreSummary for each case, so no field carries over from the case before.
  for (const auto& c : cases) {
    CoreSummary summary;
    read_state_answer(c.data, summary);
    EXPECT_EQ(summary.version, c.version) << c.name;
    EXPECT_EQ(summary.llm_line, c.llm) << c.name;
    EXPECT_EQ(summary.runtime_line, c.runtime) << c.name;
  }
}

TEST(ReportLayout, CapabilityLines) {
  // Capability names come out sorted (alpha, fundamentals, prices). true shows OK, and false or a
  // non-boolean 1 shows NO. Missing or non-object capabilities leave a trailing "· ". A non-object
  // entry gives "? · ? · ", and a missing provider gives "?".
  const auto data = json::parse(R"({"providers":[
      {"provider":"yahoo","status":"ok","capabilities":{"prices":true,"fundamentals":false,"alpha":1}},
      {"provider":"bare","status":"disabled"},
      {"provider":"one","status":"ok","capabilities":{"only":true}},
      {"provider":"odd","status":"ok","capabilities":[true]},
      7,
      {"status":"ok"}]})");
  EXPECT_EQ(capability_lines_of(data),
            (std::vector<std::string>{"yahoo · ok · alpha NO · fundamentals NO · prices OK", "bare · disabled · ",
                                      "one · ok · only OK", "odd · ok · ", "? · ? · ", "? · ok · "}));
  // Providers that are not an array, or data that is not an object, give no lines.
  EXPECT_TRUE(capability_lines_of(json::parse(R"({"providers":{}})")).empty());
  EXPECT_TRUE(capability_lines_of(json::array()).empty());
}

TEST(ReportLayout, AccountRow) {
  // A null summary is the signed-out case.
  EXPECT_EQ(account_row_value(nullptr), "signed out");
  const auto row = [](const char* provider, json since) {
    json summary = {{"email", "me@example.com"}, {"provider", provider}};
    if (!since.is_null()) summary["connected_since"] = since;
    return account_row_value(summary);
  };
  // Only lowercase "google" and "apple" get a name; "Google" or an empty provider falls to
  // "Account". since must be a numeric string: "x" and the number 1700000000 both give "—".
  EXPECT_EQ(row("google", "1700000000"), "me@example.com · Google · since 14 Nov 2023");
  EXPECT_EQ(row("Google", "1700000000"), "me@example.com · Account · since 14 Nov 2023");
  EXPECT_EQ(row("apple", "x"), "me@example.com · Apple · since —");
  EXPECT_EQ(row("", nullptr), "me@example.com · Account · since —");
  EXPECT_EQ(row("google", 1700000000), "me@example.com · Google · since —");
}

// Baseline parts for a signed-out launch with the core stopped and no capability rows.
ReportParts signed_out_parts() {
  ReportParts parts;
  parts.ref = "CV-1a2b-3c4d";
  parts.generated = "2025-12-13 14:05:09 +0100";
  parts.app_version = "0.2.18";
  parts.app_build = 20;
  parts.account = "signed out";
  parts.keys = "indianapi no · genka no · voice no · zerodhaKite no";
  parts.core_state = "stopped";
  parts.data_dir = "~/.local/share/Corvane";
  return parts;
}

TEST(ReportLayout, SignedOutWithoutCore) {
  auto parts = signed_out_parts();
  parts.app_events = {"2025-12-13 14:05:09 action support.diagnostics.build"};
  // A tail made only of whitespace, including no-break and ideographic spaces, counts as clean.
  parts.stderr_tail = " \n\t\u00a0\u3000";
  EXPECT_EQ(assemble_report_text(parts),
            "=== CORVANE DIAGNOSTIC REPORT ===\n"
            "ref            CV-1a2b-3c4d\n"
            "generated      2025-12-13 14:05:09 +0100\n"
            "app / core     0.2.18 (build 20) / not running\n"
            "os             linux · x86_64\n"
            "account        signed out\n"
            "llm            unknown\n"
            "keys           indianapi no · genka no · voice no · zerodhaKite no\n"
            "core           stopped\n"
            ".env           absent\n"
            "data dir       ~/.local/share/Corvane\n"
            "vault          system keyring\n"
            "\n=== APP EVENTS (last 1) ===\n"
            "2025-12-13 14:05:09 action support.diagnostics.build\n"
            "\n=== CORE LOG (last 0 eligible lines) ===\n"
            "(no core log yet)\n"
            "\n=== CORE STDERR (last 32 KB) ===\n"
            "(clean — the core has not written to stderr)\n"
            "\n=== END CV-1a2b-3c4d ===\n");
}

TEST(ReportLayout, CoreRowsCapabilitiesAndTails) {
  auto parts = signed_out_parts();
  parts.core_state = "ready";
  parts.env_present = true;
  // The state answer's version 9.9.9 takes the place of "not running", and its missing llm gives
  // "? / ?".
  read_state_answer(json::parse(R"({"version":"9.9.9","uptime_s":3,"mode":"research"})"), parts.core);
  parts.core.capability_lines = {"yahoo · ok · prices OK", "bare · disabled · "};
  parts.core_lines = {"a", "b"};
  // Whitespace around the tail and around each line is trimmed: "\n  boom\nline two  \n" becomes
  // "boom\nline two\n".
  parts.stderr_tail = "\n  boom\nline two  \n";
  const auto text = assemble_report_text(parts);
  EXPECT_NE(text.find("app / core     0.2.18 (build 20) / 9.9.9\n"), std::string::npos);
  EXPECT_NE(text.find("llm            ? / ? · key present: no\n"), std::string::npos);
  EXPECT_NE(text.find("core           ready · uptime 3s · mode research · caps_locked no\n"), std::string::npos);
  EXPECT_NE(text.find(".env           present\n"), std::string::npos);
  // With no app events, the section reads "(last 0)" and "(none recorded this launch)".
  EXPECT_NE(text.find("vault          system keyring\ncapability     yahoo · ok · prices OK\n"
                      "capability     bare · disabled · \n\n=== APP EVENTS (last 0) ===\n(none recorded this launch)\n"),
            std::string::npos);
  EXPECT_NE(text.find("=== CORE LOG (last 2 eligible lines) ===\na\nb\n"), std::string::npos);
  EXPECT_NE(text.find("=== CORE STDERR (last 32 KB) ===\nboom\nline two\n\n=== END"), std::string::npos);
}

TEST(ReportLayout, StderrTailPassesBothRedactors) {
  // Two passes: the home prefix "/home/u" becomes "~", and secret patterns become «redacted». Both
  // words after "Authorization:" go, the whole api_key pair goes, and the spacing after "token" is
  // kept.
  const auto tail = redact_stderr_tail(
      "Traceback at /home/u/app.py\nAuthorization: Bearer s3cret\napi_key=abcd1234efgh5678 ok\ntoken  s3cret\n",
      "/home/u");
  EXPECT_EQ(tail, "Traceback at ~/app.py\nAuthorization: «redacted» «redacted»\n«redacted» ok\ntoken  «redacted»\n");
}

}  // namespace
}  // namespace corvane::diagnostics
