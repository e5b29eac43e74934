/*
 * Checks minisign signatures with OpenSSL. The key and the signature each arrive as the Base64
 * text of a whole file, which is decoded, split into lines and taken apart at fixed byte offsets.
 * The data's BLAKE2b-512 digest must carry the Ed25519 signature. The signature bytes followed by
 * the trusted comment must carry the global signature, both under the one key whose id the
 * signature names.
 */
#include "updates/minisign.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "crypto/base64.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

struct SignatureFile {
  std::string algorithm;  // "ED" (prehashed) or "Ed" (legacy)
  std::string key_id;
  std::string signature;  // 64 bytes
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes
};

// Wraps a refusal text for the functions here that return expected.
std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The lines of a file: LF or CRLF, one final line end allowed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Stops at a last line that has no newline. A file ending in one newline gives no extra line,
    // but "a\nb\n\n" gives three lines, the last one empty, which fails the exact line counts.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<PublicKey> read_public_key(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
  const auto decoded = crypto::base64_decode(lines[1]);
  // 42 bytes: the two-byte algorithm "Ed", then the eight-byte key id, then the 32-byte Ed25519
  // key.
  if (!decoded || decoded->size() != 42 || !decoded->starts_with("Ed")) return std::nullopt;
  return PublicKey{decoded->substr(2, 8), decoded->substr(10, 32)};
}

std::optional<SignatureFile> read_signature_file(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
  const auto signature = crypto::base64_decode(lines[1]);
  const auto global = crypto::base64_decode(lines[3]);
  // 74 bytes: a two-byte algorithm, then the eight-byte key id, then the 64-byte signature. The
  // global signature is the bare 64 bytes.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return std::nullopt;
  const std::string algorithm = signature->substr(0, 2);
  // Both algorithm tags parse here, but verify_minisign accepts only "ED".
  if (algorithm != "ED" && algorithm != "Ed") return std::nullopt;
  return SignatureFile{algorithm, signature->substr(2, 8), signature->substr(10, 64),
                       std::string(lines[2].substr(kTrusted.size())), *global};
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool ed25519_verify(std::string_view key, std::string_view message, std::string_view signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  // With no digest given, OpenSSL verifies Ed25519 in one pass over the whole message.
  if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  std::array<unsigned char, 64> digest{};
  unsigned int length = 0;
  // Any failure, or a digest of another length, gives nullopt, which the caller treats as not
  // verified.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace

std::expected<std::string, std::string> decode_signature_text(std::string_view text) {
  // The limit applies to the text before white space is trimmed.
  if (text.size() > kSignatureTextLimit) return refuse(texts::kInvalidSignature);
  auto decoded = crypto::base64_decode(text::trim_white_space(text));
  // The decoded file must be valid UTF-8 as well as valid Base64; either failure gives the
  // encoding refusal.
  if (!decoded || !text::is_valid_utf8(*decoded)) return refuse(texts::kInvalidEncoding);
  return std::move(*decoded);
}

std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_text,
                                                 std::string_view key_text) {
  // The key is decoded and parsed before the signature, so a bad key is reported even when the
  // signature is bad too.
  const auto key_file = decode_signature_text(key_text);
  if (!key_file) return std::unexpected(key_file.error());
  const auto key = read_public_key(*key_file);
  if (!key) return refuse(texts::kInvalidKey);
  const auto signature_file = decode_signature_text(signature_text);
  if (!signature_file) return std::unexpected(signature_file.error());
  const auto signature = read_signature_file(*signature_file);
  if (!signature) return refuse(texts::kInvalidSignature);

  // Only the prehashed form, and only a signature made by this key.
  if (signature->algorithm != "ED" || signature->key_id != key->key_id) return refuse(texts::kNotVerified);
  const auto digest = blake2b512(data);
  if (!digest || !ed25519_verify(key->key, *digest, signature->signature)) return refuse(texts::kNotVerified);
  // The raw signature followed by the trusted comment forms the message that the global signature
  // covers, which ties the comment to this signature.
  if (!ed25519_verify(key->key, signature->signature + signature->trusted_comment, signature->global_signature)) {
    return refuse(texts::kNotVerified);
  }
  return {};
}

}  // namespace corvane::updates
