#pragma once
// Proves that the other end of a loopback connection belongs to the core process.
#include <cstdint>

namespace corvane::core {

// 1 when the connection 127.0.0.1:local_port -> 127.0.0.1:core_port is held by the
// process `pid` with start time `creation_time`, else 0. An established connection
// the core has not accepted yet has no socket inode; it passes when at least one
// socket listens on the core port and every such listener belongs to the core.
int verify_loopback_peer(std::uint32_t pid, std::uint64_t creation_time, std::uint16_t core_port,
                         std::uint16_t local_port);

}  // namespace corvane::core
