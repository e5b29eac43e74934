// The tray menu's mirror lines as a user reads them, from the snapshot the main
// window sends.
#include <gtest/gtest.h>

#include "json/args_json.hpp"
#include "shell_logic/tray/tray_mirror_lines.hpp"

namespace corvane::core {
namespace {

// Parses through the same argument reader the command uses. On failure it records a test failure
// and returns a default snapshot, so the table can keep running.
MirrorSnapshot snapshot_of(std::string_view json) {
  auto args = commands::parse_command_args(R"({"snapshot":)" + std::string(json) + "}");
  EXPECT_TRUE(args.has_value());
  auto snapshot = read_mirror_snapshot(args->at("snapshot"));
  EXPECT_TRUE(snapshot.has_value()) << (snapshot ? "" : snapshot.error());
  return snapshot ? *snapshot : MirrorSnapshot{};
}

// Joins `count` copies with the separator, for example ("a", 3) gives "a,a,a"; a count of 0 gives
// an empty string.
std::string repeated(std::string_view item, int count, std::string_view separator = ",") {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? std::string(separator) : std::string()) + std::string(item);
  return out;
}

struct LinesCase {
  const char* why;
  std::string snapshot;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.why; }

class MirrorLines : public testing::TestWithParam<LinesCase> {};

TEST_P(MirrorLines, ReadAsExpected) {
  EXPECT_EQ(mirror_lines(snapshot_of(GetParam().snapshot)), GetParam().lines) << GetParam().why;
}

const std::string kDayMove = R"({"currency":"USD","pct":1,"valued":2})";
const std::string kMarket = R"({"label":"M","pct":0.5})";

// When the snapshot is not loaded, only conn matters: an unknown state reads as "core offline",
// and day moves are ignored. Day moves are capped at 8 lines and markets at 3, with "Research
// only" always last. An empty currency shows as an em dash. Day moves use two signed decimals
// (0.125 gives +0.12). Markets use one decimal with a U+2212 minus, even for −0.0, and show the
// label alone when pct is null. Currency is cut to 8, the subject to 24 and the label to 32 code
// points. Step 12 of 10 is not clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, MirrorLines,
    testing::Values(
        LinesCase{"not loaded, connecting", R"({"conn":"connecting","signed_in":true,"loaded":false})",
                  {"connecting\u2026"}},
        LinesCase{"not loaded, connected: no line at all",
                  R"({"conn":"connected","signed_in":true,"loaded":false,"day_moves":[)" + kDayMove + "]}", {}},
        LinesCase{"not loaded, exhausted", R"({"conn":"exhausted","signed_in":true,"loaded":false})",
                  {"core needs a restart"}},
        LinesCase{"not loaded, disconnected", R"({"conn":"disconnected","signed_in":false,"loaded":false})",
                  {"core offline"}},
        LinesCase{"not loaded, unknown state", R"({"conn":"weird","signed_in":false,"loaded":false})",
                  {"core offline"}},
        LinesCase{"loaded with nothing", R"({"conn":"connected","signed_in":true,"loaded":true})", {"Research only"}},
        LinesCase{"ten day moves give eight lines",
                  R"({"conn":"connected","signed_in":true,"loaded":true,"day_moves":[)" + repeated(kDayMove, 10) + "]}",
                  {"Day move \u00b7 USD +1.00%", "Day move \u00b7 USD +1.00%", "Day move \u00b7 USD +1.00%",
                   "Day move \u00b7 USD +1.00%", "Day move \u00b7 USD +1.00%", "Day move \u00b7 USD +1.00%",
                   "Day move \u00b7 USD +1.00%", "Day move \u00b7 USD +1.00%", "Research only"}},
        LinesCase{"five markets give three lines",
                  R"({"conn":"connected","signed_in":true,"loaded":true,"markets":[)" + repeated(kMarket, 5) + "]}",
                  {"M +0.5%", "M +0.5%", "M +0.5%", "Research only"}},
        LinesCase{"exact glyphs",
                  R"({"conn":"connected","signed_in":true,"loaded":true,
                      "day_moves":[{"currency":"","pct":-0.5,"valued":1},{"currency":"EUR","pct":0.125,"valued":1}],
                      "markets":[{"label":"Index A","pct":-1.24},{"label":"Index A","pct":null},
                                 {"label":"S&P-500","pct":-0.04}]})",
                  {"Day move \u00b7 \u2014 -0.50%", "Day move \u00b7 EUR +0.12%", "Index A \u22121.2%", "Index A",
                   "S&P-500 \u22120.0%", "Research only"}},
        LinesCase{"cut by scalar values, never bytes",
                  R"({"conn":"connected","signed_in":true,"loaded":true,
                      "day_moves":[{"currency":"€€€€€€€€€","pct":0,"valued":1}],
                      "research":{"subject":"Übernahmeprüfung für Körbe ÄÖÜ","step":12},
                      "markets":[{"label":"0123456789012345678901234567890123456789"}]})",
                  {"Day move \u00b7 €€€€€€€€ +0.00%", "Researching Übernahmeprüfung für Kör \u2014 step 12 of 10",
                   "01234567890123456789012345678901", "Research only"}}));

TEST(MirrorLines, EverythingPresentGivesThirteenLinesInOrder) {
  const auto snapshot = snapshot_of(R"({"conn":"connected","signed_in":true,"loaded":true,"day_moves":[)" +
                                    repeated(kDayMove, 9) + R"(],"research":{"subject":"Acme","step":3},"markets":[)" +
                                    repeated(kMarket, 4) + "]}");
  const auto lines = mirror_lines(snapshot);
  // The cap of 8 day moves uses indices 0–7, research is 8, the cap of 3 markets uses 9–11, and
  // "Research only" is 12.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7], "Day move \u00b7 USD +1.00%");
  EXPECT_EQ(lines[8], "Researching Acme \u2014 step 3 of 10");
  EXPECT_EQ(lines[9], "M +0.5%");
  EXPECT_EQ(lines[11], "M +0.5%");
  EXPECT_EQ(lines[12], "Research only");
}

}  // namespace
}  // namespace corvane::core
