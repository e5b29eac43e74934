/*
 * Fills a buffer from OpenSSL's RAND_bytes and returns it hex-encoded.
 */
#include "crypto/random.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "crypto/hex.hpp"

namespace corvane::crypto {

std::expected<std::string, std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  // A request for zero bytes yields an empty string without calling the source.
  while (filled < bytes) {
    // RAND_bytes takes an int length, so larger requests are filled in chunks of at most INT_MAX.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes - filled, INT_MAX));
    if (RAND_bytes(buffer.data() + filled, chunk) != 1) {
      return std::unexpected("The system random source is unavailable.");
    }
    filled += static_cast<std::size_t>(chunk);
  }
  return to_hex(buffer);
}

}  // namespace corvane::crypto
