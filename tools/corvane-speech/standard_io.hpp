#pragma once
// Bounded reading of standard input and complete writes to standard output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::speech_program {

// Reads the descriptor to its end. None on a read error or when it holds more
// than `limit` bytes.
std::optional<std::string> read_to_end(int fd, std::size_t limit);

// Writes every byte; false on any error (a closed pipe included).
bool write_all(int fd, std::string_view bytes);

}  // namespace corvane::speech_program
