#pragma once
// A minisign signer whose Ed25519 key is made when it is constructed and never
// leaves memory. Its texts are Base64 of whole minisign files, as the updater
// reads them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::test {

class ReleaseSigner {
 public:
  ReleaseSigner();
  ~ReleaseSigner();
  ReleaseSigner(const ReleaseSigner&) = delete;
  ReleaseSigner& operator=(const ReleaseSigner&) = delete;

  // The public-key file ("untrusted comment: ..." and the key line), as is and in Base64.
  std::string public_key_file() const;
  std::string public_key_text() const;

  enum class Form { Prehashed, Legacy };
  // The signature file over the data, as is and in Base64.
  std::string signature_file(std::string_view data, std::string_view trusted_comment = "timestamp:0",
                             Form form = Form::Prehashed) const;
  std::string signature_text(std::string_view data, std::string_view trusted_comment = "timestamp:0",
                             Form form = Form::Prehashed) const;

 private:
  std::string sign_raw(std::string_view message) const;

  void* key_ = nullptr;  // EVP_PKEY
  std::array<std::uint8_t, 8> key_id_{};
};

std::string base64(std::string_view bytes);

}  // namespace corvane::test
