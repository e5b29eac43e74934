/*
 * Makes the bytes and JSON an update service serves in tests: receipt_for fills a receipt's
 * SHA-256 and length from the artifact, receipt_text serializes it, and ReleaseMaker::description
 * signs both the artifact and that exact receipt text. ar_archive and deb_shaped build
 * package-shaped bytes without the signer.
 */
#include "release_maker.hpp"

#include <openssl/evp.h>

#include <cstdio>

namespace corvane::test {

// The 32-byte digest becomes 64 lowercase hex characters; `pair` holds two digits plus snprintf's
// NUL.
std::string sha256_hex_of(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string receipt_text(const ReceiptFields& fields) {
  // ordered_json keeps insertion order, so equal fields always give the same signed text.
  nlohmann::ordered_json receipt = {
      {"schema", fields.schema},
      {"version", fields.version},
      {"build", fields.build},
      {"platform", fields.platform},
      {"package", fields.package},
      {"artifact", fields.artifact},
      {"sha256", fields.sha256},
      {"bytes", fields.bytes},
      {"source_commit", fields.source_commit},
      {"accepted", fields.accepted},
      {"acceptance_receipt_sha256", fields.acceptance_receipt_sha256},
  };
  if (fields.beta) receipt["beta"] = *fields.beta;
  return receipt.dump();
}

ReceiptFields receipt_for(std::string_view artifact, ReceiptFields fields) {
  fields.sha256 = sha256_hex_of(artifact);
  fields.bytes = artifact.size();
  return fields;
}

std::string ar_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "!<arch>\n";
  for (const auto& [name, data] : members) {
    // Each header is exactly 60 bytes: name 16, timestamp 12, owner 6, group 6, mode 8, size 10,
    // then the two-byte terminator; the 61st byte only takes the NUL.
    char header[61];
    std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0", "0", "100644",
                  data.size());
    out.append(header, 60);
    out += data;
    // Members start on even offsets, so "control" (7 bytes) gets one newline of padding while
    // "2.0\n" (4) gets none.
    if (data.size() % 2 == 1) out += '\n';
  }
  return out;
}

std::string deb_shaped(std::string_view payload) {
  return ar_archive({{"debian-binary", "2.0\n"}, {"control.tar.xz", "control"}, {"data.tar.xz", std::string(payload)}});
}

std::string ReleaseMaker::download_url(const ReceiptFields& fields) const {
  return origin + "/download/v" + fields.version + "/" + fields.artifact;
}

nlohmann::ordered_json ReleaseMaker::description(std::string_view artifact, const ReceiptFields& fields,
                                                 std::optional<std::string> notes) const {
  const std::string receipt = receipt_text(fields);
  nlohmann::ordered_json release = {
      {"version", fields.version},
      {"url", download_url(fields)},
      {"signature", signer.signature_text(artifact)},
  };
  if (notes) release["notes"] = *notes;
  // The receipt is embedded as a string and signed as that same string, after the optional notes.
  release["receipt"] = receipt;
  release["receipt_signature"] = signer.signature_text(receipt);
  return release;
}

}  // namespace corvane::test
