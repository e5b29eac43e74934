#pragma once
// The SHA-256 of the runtime-seal.json this build shipped with, as 64 lower-case
// hexadecimal characters; generated when the build seals the runtime.
#include <string_view>

namespace corvane::core {

std::string_view embedded_runtime_seal_digest();

}  // namespace corvane::core
