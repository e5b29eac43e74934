#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace corvane::crypto {

// Lower-case hex, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace corvane::crypto
