#pragma once
// How much text crosses the clipboard, either way.
#include <cstddef>
#include <string>

namespace corvane::clipboard {

inline constexpr std::size_t kWriteLimit = 16'777'216;
inline constexpr std::size_t kReadLimit = 1'048'576;
inline constexpr const char* kTooMuchText = "That is too much text to copy.";

// The longest prefix of at most `limit` bytes that ends on a UTF-8 character boundary.
std::string cut_at_character(std::string text, std::size_t limit);

}  // namespace corvane::clipboard
