#pragma once
// Releases for tests: receipts, release descriptions signed by a ReleaseSigner,
// and Debian-package-shaped bytes (an ar archive with the three members).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "release_signer.hpp"

namespace corvane::test {

struct ReceiptFields {
  std::uint64_t schema = 1;
  std::string version = "0.2.19";
  std::uint64_t build = 21;
  std::string platform = "linux-x86_64";
  std::string package = "deb";
  std::string artifact = "corvane_0.2.19_amd64.deb";
  std::string sha256;
  std::uint64_t bytes = 0;
  std::string source_commit = std::string(40, 'a');
  bool accepted = true;
  std::string acceptance_receipt_sha256 = std::string(64, 'b');
  std::optional<bool> beta;
};

// The object form, members in their order.
std::string receipt_text(const ReceiptFields& fields);
// The fields describing these bytes: their length and SHA-256.
ReceiptFields receipt_for(std::string_view artifact, ReceiptFields fields = {});

// An ar archive of the members in order (odd sizes padded).
std::string ar_archive(const std::vector<std::pair<std::string, std::string>>& members);
// A package-shaped archive: "debian-binary" 2.0, non-empty control and data members.
std::string deb_shaped(std::string_view payload = "payload");

std::string sha256_hex_of(std::string_view bytes);

// The update service's description of a release of `artifact` at `origin`.
struct ReleaseMaker {
  const ReleaseSigner& signer;
  std::string origin;

  std::string download_url(const ReceiptFields& fields) const;  // <origin>/download/v<version>/<artifact>
  nlohmann::ordered_json description(std::string_view artifact, const ReceiptFields& fields,
                                     std::optional<std::string> notes = std::nullopt) const;
};

}  // namespace corvane::test
