/*
 * Turns a snapshot into the tray's text lines. Before loading, only the connection state is shown.
 * Once loaded, the lines are the day moves, the research step and the market lines, in that order.
 * Each group is capped in count, and its text is cut to a number of Unicode scalars. A closing
 * "Research only" line is always added.
 */
#include "shell_logic/tray/tray_mirror_lines.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace corvane::core {
namespace {

constexpr std::string_view kMinusSign = "\u2212";

// printf's rounding (half to even on the exact binary value) is the rounding shown.
std::string signed_fixed(double value, const char* format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string with_minus_signs(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') out += kMinusSign;
    else out += c;
  }
  return out;
}

std::string day_move_line(const DayMove& move) {
  // An empty currency shows an em dash. "USD" with pct -1.234 gives "Day move · USD -1.23%", which
  // keeps the hyphen-minus.
  const std::string currency = move.currency.empty() ? std::string("\u2014") : first_scalars(move.currency, 8);
  return "Day move \u00b7 " + currency + " " + signed_fixed(move.pct, "%+.2f") + "%";
}

std::string research_line(const ResearchStep& research) {
  return "Researching " + first_scalars(research.subject, 24) + " \u2014 step " + std::to_string(research.step) +
         " of 10";
}

std::string market_line(const MarketLine& market) {
  std::string line = first_scalars(market.label, 32);
  // Only market percentages get the U+2212 minus sign. A pct of -2.25 formats as "-2.2", an exact
  // tie rounded to even, and is shown as "−2.2%".
  if (market.pct) line += " " + with_minus_signs(signed_fixed(*market.pct, "%+.1f") + "%");
  return line;
}

}  // namespace

std::string first_scalars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Steps by each decoded sequence's byte length, so the cut falls between scalars: "Café!" with
  // count 4 keeps "Café", which is five bytes.
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    pos += text::decode_utf8_at(text, pos).length;
  }
  return std::string(text.substr(0, pos));
}

std::vector<std::string> mirror_lines(const MirrorSnapshot& snapshot) {
  std::vector<std::string> lines;
  if (!snapshot.loaded) {
    // A "connected" state before loading shows no line at all; any state other than the three
    // named reads "core offline".
    if (snapshot.conn == "connecting") lines.emplace_back("connecting\u2026");
    else if (snapshot.conn == "exhausted") lines.emplace_back("core needs a restart");
    else if (snapshot.conn != "connected") lines.emplace_back("core offline");
    return lines;
  }
  for (std::size_t i = 0; i < snapshot.day_moves.size() && i < kMaxDayMoveLines; ++i) {
    lines.push_back(day_move_line(snapshot.day_moves[i]));
  }
  if (snapshot.research) lines.push_back(research_line(*snapshot.research));
  for (std::size_t i = 0; i < snapshot.markets.size() && i < kMaxMarketLines; ++i) {
    lines.push_back(market_line(snapshot.markets[i]));
  }
  lines.emplace_back("Research only");
  return lines;
}

}  // namespace corvane::core
