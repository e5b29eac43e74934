/*
 * Computes SHA-256 in one EVP_Digest call. The text overloads view the string's bytes, and the hex
 * form passes the digest through to_hex.
 */
#include "crypto/sha256.hpp"

#include <openssl/evp.h>

#include <new>

#include "crypto/hex.hpp"

namespace corvane::crypto {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when it cannot allocate its context.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Any failure, including an unexpected digest length, is thrown instead of returning a partial
    // digest.
    throw std::bad_alloc();
  }
  return digest;
}

std::array<std::uint8_t, 32> sha256_digest(std::string_view data) {
  return sha256({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

std::string sha256_hex(std::string_view data) { return to_hex(sha256_digest(data)); }

}  // namespace corvane::crypto
