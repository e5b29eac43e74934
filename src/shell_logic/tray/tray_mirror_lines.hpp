#pragma once
// The tray menu's mirror lines: what a snapshot says in at most 13 short lines.
#include <string>
#include <vector>

#include "shell_logic/tray/tray_mirror.hpp"

namespace corvane::core {

inline constexpr std::size_t kMaxDayMoveLines = 8;
inline constexpr std::size_t kMaxMarketLines = 3;

std::vector<std::string> mirror_lines(const MirrorSnapshot& snapshot);

// The first `count` Unicode scalar values of UTF-8 text.
std::string first_scalars(std::string_view text, std::size_t count);

}  // namespace corvane::core
