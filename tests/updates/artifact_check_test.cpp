/*
 * Exercises the format probes for deb, NSIS and AppImage bytes, and then verify_update_artifact,
 * which checks the signature, then the receipt's byte count and hash, and then the format for the
 * receipt's package kind. The deb cases build ar archives by hand, with member_header writing raw
 * headers for the size-field edge cases. The last test shows the order in which the checks run,
 * because each input fails only the check it is meant to fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "release_maker.hpp"
#include "release_signer.hpp"
#include "updates/artifact_check.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

using test::ar_archive;

// An ar member header is 60 bytes: a 16-byte name, 32 spaces in place of the date, owner, group
// and mode fields, a 10-byte size, and the two-byte terminator. A name longer than 16 or a size
// longer than 10 characters makes the pad length wrap and the string constructor throw.
std::string member_header(std::string name, std::string size) {
  std::string header = name + std::string(16 - name.size(), ' ') + std::string(32, ' ') + size +
                       std::string(10 - size.size(), ' ') + "`\n";
  return header;
}

TEST(ArtifactCheck, DebTest) {
  // The member contents stay short, so members can be odd-sized and the padding byte ar adds after
  // them is exercised.
  const std::string control = "control";
  // The cases below cover several edges. The magic alone, or the magic plus 30 of the first
  // header's 60 bytes ("cut inside a header"), is refused. A size with a leading plus is read. A
  // size that is empty or has a plus inside is not. A size of 9999999999 promises far more bytes
  // than follow, and the last data member is the one whose contents count.
  struct Case {
    const char* name;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"three members", test::deb_shaped(), true},
      {"odd-sized member and its padding", test::deb_shaped("odd"), true},
      {"names with trailing slash", ar_archive({{"debian-binary/", "2.0\n"}, {"control.tar.gz/", control}, {"data.tar/", "d"}}),
       true},
      {"2.1", ar_archive({{"debian-binary", "2.1\n"}, {"control.tar.xz", control}, {"data.tar.xz", "d"}}), false},
      {"empty control", ar_archive({{"debian-binary", "2.0\n"}, {"control.tar.xz", ""}, {"data.tar.xz", "d"}}), false},
      {"no data", ar_archive({{"debian-binary", "2.0\n"}, {"control.tar.xz", control}}), false},
      {"last data member decides", ar_archive({{"debian-binary", "2.0\n"}, {"control.tar.xz", control}, {"data.tar.xz", "d"},
                                               {"data.tar.gz", ""}}),
       false},
      {"just the magic", "!<arch>\n", false},
      {"not an ar archive", "PK\x03\x04" + std::string(100, 'x'), false},
      {"cut inside a header", test::deb_shaped().substr(0, 8 + 30), false},
      {"cut inside data", test::deb_shaped("payload").substr(0, test::deb_shaped("payload").size() - 3), false},
      {"\"+12\" size", "!<arch>\n" + member_header("debian-binary", "+4") + "2.0\n" + member_header("control.tar", "+1") +
                         "c\n" + member_header("data.tar", "1") + "d\n",
       true},
      {"largest size the field holds", "!<arch>\n" + member_header("debian-binary", "4") + "2.0\n" +
                                           member_header("control.tar", "9999999999") + "c\n",
       false},
      {"empty size", "!<arch>\n" + member_header("debian-binary", "") + "2.0\n", false},
      {"size with a sign inside", "!<arch>\n" + member_header("debian-binary", "4+") + "2.0\n", false},
  };
  // is_deb_package answers with a plain bool, so each case only states whether the bytes pass.
  for (const auto& c : cases) EXPECT_EQ(is_deb_package(c.bytes), c.holds) << c.name;
}

TEST(ArtifactCheck, NsisAndAppImageTests) {
  // 128 zero bytes with the two-byte DOS signature. The 4-byte field at offset 60 holds 64, and
  // the four bytes "PE\0\0" are placed at 64.
  std::string exe(128, '\0');
  exe[0] = 'M';
  exe[1] = 'Z';
  exe[60] = 64;
  exe.replace(64, 4, std::string("PE\0\0", 4));
  EXPECT_FALSE(is_nsis_installer(exe));  // no "NullsoftInst"
  EXPECT_TRUE(is_nsis_installer(exe + "NullsoftInst"));
  std::string far = exe + "NullsoftInst";
  // The offset field becomes 127 + 1 × 256 = 383 (little-endian). 383 + 4 lies far beyond the 140
  // bytes, so the header cannot be read.
  far[60] = 127;  // header offset + 4 beyond the end
  far[61] = 1;
  EXPECT_FALSE(is_nsis_installer(far));
  // 63 bytes end before the offset field at 60..63 is complete.
  EXPECT_FALSE(is_nsis_installer(exe.substr(0, 63)));

  // 11 bytes; the probe accepts exactly these. Changing byte 10 from 2 to 1 fails it, and so does
  // cutting the bytes to their first 10.
  std::string image = std::string("\x7f" "ELF") + std::string(4, '\0') + "AI" + std::string(1, '\x02');
  EXPECT_TRUE(is_appimage(image));
  image[10] = 1;
  EXPECT_FALSE(is_appimage(image));
  EXPECT_FALSE(is_appimage(image.substr(0, 10)));
}

TEST(ArtifactCheck, VerifiesSignatureThenBytesThenFormat) {
  const test::ReleaseSigner signer;
  const std::string key = signer.public_key_text();
  const std::string deb = test::deb_shaped();
  // Builds a Receipt from receipt_for's byte count and hash, with the package kind taken from its
  // name. package_kind_from_name is dereferenced, so only names it knows are passed.
  const auto receipt_of = [](const std::string& bytes, std::string package = "deb") {
    auto fields = test::receipt_for(bytes);
    fields.package = package;
    Receipt receipt;
    receipt.bytes = fields.bytes;
    receipt.sha256 = fields.sha256;
    receipt.package = *package_kind_from_name(package);
    return receipt;
  };
  auto verdict = [&](const Receipt& receipt, const std::string& bytes, const std::string& signature) {
    const auto verified = verify_update_artifact(receipt, bytes, signature, key);
    // Success maps to "ok", so the expectations compare strings for both outcomes.
    return verified ? "ok" : verified.error();
  };
  Receipt upper = receipt_of(deb);
  // An upper-case hash still verifies, so the hash comparison does not depend on letter case.
  for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(c));
  Receipt longer = receipt_of(deb);
  // The signature is good but the receipt claims one byte more, so only the byte-count check can
  // fail.
  longer.bytes += 1;
  const std::string zip = "PK" + std::string(40, 'z');

  EXPECT_EQ(verdict(receipt_of(deb), deb, signer.signature_text(deb)), "ok");
  EXPECT_EQ(verdict(upper, deb, signer.signature_text(deb)), "ok");
  // A body cut short fails its signature before its length is compared.
  EXPECT_EQ(verdict(receipt_of(deb), deb.substr(0, deb.size() - 1), signer.signature_text(deb)), texts::kNotVerified);
  EXPECT_EQ(verdict(longer, deb, signer.signature_text(deb)), texts::kBytesMismatch);
  // Correctly signed zip bytes fail only on format. deb bytes under an nsis or app receipt show
  // that the format checked is the one the receipt names.
  EXPECT_EQ(verdict(receipt_of(zip), zip, signer.signature_text(zip)), texts::kWrongFormat);
  EXPECT_EQ(verdict(receipt_of(deb, "nsis"), deb, signer.signature_text(deb)), texts::kWrongFormat);
  EXPECT_EQ(verdict(receipt_of(deb, "app"), deb, signer.signature_text(deb)), texts::kWrongFormat);
}

}  // namespace
}  // namespace corvane::updates
