#pragma once
// The results of one loopback exchange with the research core.
#include <cstdint>
#include <string>

namespace corvane::core {

// The client never accepts a larger reply body (nor sends a larger request body).
inline constexpr std::uint64_t kMaxCoreBodyBytes = 67108864;

struct CoreReply {
  std::uint16_t status = 0;
  std::string body;
};

// Whether a failed attempt may be repeated: Connect always, Transfer only for GET.
enum class TransportClass { Connect, Transfer, Final };

struct CoreTransportError {
  TransportClass transport_class = TransportClass::Final;
  std::string message;

  bool operator==(const CoreTransportError&) const = default;
};

}  // namespace corvane::core
