/*
 * Reads the compiled timing contract, a JSON object of key to platform to whole seconds, and turns
 * one "linux" deadline into the supervisor's tunables. read_runtime_deadline checks the parse, the
 * shape and the 1..60 range. runtime_deadline_secs turns any error into a fatal stop.
 * built_in_core_timing takes only the handshake deadline and leaves every other field at its
 * default.
 */
#include "core/core_timing.hpp"

#include <nlohmann/json.hpp>

#include "app/fatal_stop.hpp"

namespace corvane::core {

std::string_view runtime_timing_contract() {
  return R"({"handshake_seconds":{"macos":30,"windows":10,"linux":10},)"
         R"("ready_seconds":{"macos":60,"windows":30,"linux":30}})";
}

std::expected<std::uint64_t, std::string> read_runtime_deadline(std::string_view contract, std::string_view platform,
                                                               std::string_view key) {
  // With exceptions off, a text that does not parse yields a discarded value instead of throwing.
  auto parsed = nlohmann::json::parse(contract, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected("compiled runtime timing contract");
  const std::string bad_value = "supported platform runtime deadline";
  auto by_key = parsed.find(std::string(key));
  if (by_key == parsed.end() || !by_key->is_object()) return std::unexpected(bad_value);
  auto value = by_key->find(std::string(platform));
  // Only unsigned integers pass: a negative value or one written as 30.0 is refused.
  if (value == by_key->end() || !value->is_number_unsigned()) return std::unexpected(bad_value);
  auto seconds = value->get<std::uint64_t>();
  // For example 60 passes, while 0 and 61 are refused.
  if (seconds < 1 || seconds > 60) return std::unexpected(bad_value);
  return seconds;
}

std::uint64_t runtime_deadline_secs(std::string_view key) {
  auto seconds = read_runtime_deadline(runtime_timing_contract(), "linux", key);
  if (!seconds) fatal_stop(seconds.error());
  return *seconds;
}

CoreTiming built_in_core_timing() {
  CoreTiming timing;
  timing.handshake_secs = runtime_deadline_secs("handshake_seconds");
  return timing;
}

}  // namespace corvane::core
