#pragma once
// The market mirror: the snapshot of the day's picture that the main window's
// web interface hands to the host, read strictly and written back in one fixed
// key order for the tray page.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/args_json.hpp"
#include "json/page_json.hpp"

namespace corvane::core {

struct DayMove {
  std::string currency;
  double pct = 0;
  double valued = 0;
};

struct MarketLine {
  std::string label;
  std::optional<double> pct;
  std::optional<double> price;
  std::optional<double> prev_close;
  std::vector<double> sparkline;
};

struct ResearchStep {
  std::string subject;
  std::uint32_t step = 0;
};

struct MirrorSnapshot {
  std::string conn;
  bool signed_in = false;
  bool loaded = false;
  std::vector<DayMove> day_moves;
  std::optional<ResearchStep> research;
  std::vector<MarketLine> markets;
};

// Unknown keys are ignored; a repeated key anywhere, a number too large for a
// double, a fractional or negative step and a null where none is allowed refuse
// the whole snapshot with the conversion error.
std::expected<MirrorSnapshot, std::string> read_mirror_snapshot(const commands::ArgValue& value);

// Keys in the order conn, signed_in, loaded, day_moves, research, markets (and
// each record's own order); a number that is not finite is written as null.
PageJson write_mirror_snapshot(const MirrorSnapshot& snapshot);

}  // namespace corvane::core
