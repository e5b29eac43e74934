/*
 * Holds an Ed25519 key and a random key id made once per instance, and from them writes
 * minisign-format public key and signature files, each also available wrapped whole in Base64 as
 * one line. sign_raw does all signing; signature_file signs the data or its BLAKE2b-512 digest,
 * then signs that signature together with the trusted comment.
 */
#include "release_signer.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace corvane::test {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("release signer: ") + what);
}

std::string blake2b512(std::string_view data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char digest[64];
  unsigned int length = 0;
  const bool ok = context && EVP_DigestInit_ex(context, EVP_blake2b512(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, data.data(), data.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest, &length) == 1;
  // The context is freed before the check, so a failed step does not leak it.
  EVP_MD_CTX_free(context);
  require(ok && length == 64, "BLAKE2b");
  return std::string(reinterpret_cast<const char*>(digest), 64);
}

}  // namespace

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a NUL: 5 bytes need 8 characters
  // in a 9-byte buffer, and resizing to the returned count drops the NUL. Empty input yields an
  // empty string.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

ReleaseSigner::ReleaseSigner() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool ok = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
  EVP_PKEY_CTX_free(context);
  require(ok, "key");
  key_ = key;
  // The random key id goes into the public key line and every signature line.
  require(RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size())) == 1, "key id");
}

ReleaseSigner::~ReleaseSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string ReleaseSigner::public_key_file() const {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  require(EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &length) == 1 && length == 32, "public key");
  // The key line is "Ed", the key id, then the 32 raw public key bytes, Base64 encoded under an
  // untrusted comment line.
  std::string line = "Ed";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line.append(reinterpret_cast<const char*>(raw), 32);
  return "untrusted comment: minisign public key\n" + base64(line) + "\n";
}

// Encoding the whole two-line file again gives one line without newlines, the form update-stub
// writes to key.txt.
std::string ReleaseSigner::public_key_text() const { return base64(public_key_file()); }

std::string ReleaseSigner::sign_raw(std::string_view message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  // Ed25519 takes no digest type and signs the whole message in one call; the result is checked to
  // be 64 bytes.
  const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                  EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                                 message.size()) == 1;
  EVP_MD_CTX_free(context);
  require(ok && length == 64, "sign");
  return std::string(reinterpret_cast<const char*>(signature), 64);
}

std::string ReleaseSigner::signature_file(std::string_view data, std::string_view trusted_comment, Form form) const {
  const bool prehashed = form == Form::Prehashed;
  // The prehashed form signs the BLAKE2b-512 digest of the data and marks the line "ED"; the plain
  // form signs the data itself under "Ed".
  const std::string signature = sign_raw(prehashed ? blake2b512(data) : std::string(data));
  std::string line = prehashed ? "ED" : "Ed";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line += signature;
  // The global signature covers the data signature followed by the trusted comment, so a changed
  // comment no longer verifies.
  const std::string global = sign_raw(signature + std::string(trusted_comment));
  return "untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + base64(global) + "\n";
}

std::string ReleaseSigner::signature_text(std::string_view data, std::string_view trusted_comment, Form form) const {
  return base64(signature_file(data, trusted_comment, form));
}

}  // namespace corvane::test
