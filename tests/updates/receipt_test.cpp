/*
 * Tests verify_acceptance_receipt and parse_receipt on receipt texts signed by a test key. A
 * fixture wraps each text in a release description with a matching signature, so the acceptance
 * and reading tables reach the rules and the reader. A third test tampers with the description
 * itself. kNotAccepted marks a receipt that was read but breaks a rule, and kInvalidReceipt marks
 * one that could not be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "release_maker.hpp"
#include "release_signer.hpp"
#include "updates/receipt.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

using test::ReceiptFields;

class ReceiptTest : public ::testing::Test {
 protected:
  // The release description around a receipt text, signed by the test key.
  nlohmann::json release_of(const std::string& receipt) const {
    // The signature is made over the exact receipt text, so every row that edits the text is
    // signed again here and still passes the signature step.
    return {{"receipt", receipt}, {"receipt_signature", signer_.signature_text(receipt)}};
  }
  std::string verdict(const std::string& receipt) const {
    const auto verified = verify_acceptance_receipt(release_of(receipt), signer_.public_key_text());
    return verified ? "ok" : verified.error();
  }
  std::string verdict(const ReceiptFields& fields) const { return verdict(test::receipt_text(fields)); }

  test::ReleaseSigner signer_;
  ReceiptFields good_ = test::receipt_for(test::deb_shaped());
};

TEST_F(ReceiptTest, AcceptanceRules) {
  const std::string ok = "ok";
  const std::string refused(texts::kNotAccepted);
  // Copies good_ and applies one change, so each row differs from the accepted receipt only in the
  // field it names.
  auto with = [this](auto change) {
    ReceiptFields fields = good_;
    change(fields);
    return fields;
  };
  // The rows pin these rules: accepted or beta is enough, and beta may be absent. Bytes must lie
  // in 1..2147483648. Digests compare without regard to case but must be full length. The artifact
  // may not be empty or hold a slash, backslash or CR, though ".." passes. Schema 2 and build 0
  // are read but refused, while schema 256 and an unknown package fail to read and give
  // kInvalidReceipt.
  struct Case {
    const char* name;
    ReceiptFields fields;
    std::string expected;
  } cases[] = {
      {"good", good_, ok},
      {"beta only", with([](auto& f) { f.accepted = false; f.beta = true; }), ok},
      {"neither accepted nor beta", with([](auto& f) { f.accepted = false; f.beta = false; }), refused},
      {"no beta, accepted", with([](auto& f) { f.beta.reset(); }), ok},
      {"largest size", with([](auto& f) { f.bytes = 2147483648ULL; }), ok},
      {"one over the largest size", with([](auto& f) { f.bytes = 2147483649ULL; }), refused},
      {"zero bytes", with([](auto& f) { f.bytes = 0; }), refused},
      {"upper-case digest", with([](auto& f) { for (auto& c : f.sha256) c = static_cast<char>(std::toupper(c)); }), ok},
      {"short digest", with([](auto& f) { f.sha256.pop_back(); }), refused},
      {"commit not hex", with([](auto& f) { f.source_commit[0] = 'g'; }), refused},
      {"acceptance digest short", with([](auto& f) { f.acceptance_receipt_sha256 = "ab"; }), refused},
      {"artifact with slash", with([](auto& f) { f.artifact = "a/b"; }), refused},
      {"artifact with backslash", with([](auto& f) { f.artifact = "a\\b"; }), refused},
      {"artifact with CR", with([](auto& f) { f.artifact = "a\rb"; }), refused},
      {"artifact empty", with([](auto& f) { f.artifact = ""; }), refused},
      {"artifact dot-dot passes", with([](auto& f) { f.artifact = ".."; }), ok},
      {"schema 2", with([](auto& f) { f.schema = 2; }), refused},
      {"schema over 255", with([](auto& f) { f.schema = 256; }), std::string(texts::kInvalidReceipt)},
      {"build 0", with([](auto& f) { f.build = 0; }), refused},
      {"unknown package", with([](auto& f) { f.package = "rpm"; }), std::string(texts::kInvalidReceipt)},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.fields), c.expected) << c.name;
}

TEST_F(ReceiptTest, ReadsTheTextStrictly) {
  const std::string good = test::receipt_text(good_);
  const std::string invalid(texts::kInvalidReceipt);
  // Only the first match is replaced. For "{" that is the opening brace, so the "repeated key" row
  // starts the object with a second "schema".
  auto replaced = [&](std::string from, std::string to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The positional form of a receipt is eleven values in a fixed order ending in the acceptance
  // digest, and the twelfth value, for beta, is optional.
  const std::string values = "1,\"0.2.19\",21,\"linux-x86_64\",\"deb\",\"a.deb\",\"" + good_.sha256 + "\"," +
                             std::to_string(good_.bytes) + ",\"" + good_.source_commit + "\",true,\"" +
                             good_.acceptance_receipt_sha256 + "\"";
  // The reader accepts an object with unknown keys and trailing whitespace, or an array of 11 or
  // 12 values. It refuses repeated keys, decimal, exponent, negative or quoted numbers, a leading
  // byte-order mark and trailing text.
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"array of 11", "[" + values + "]", "ok"},
      {"array of 12", "[" + values + ",false]", "ok"},
      {"array of 10", "[" + values.substr(0, values.rfind(',')) + "]", invalid},
      {"array of 13", "[" + values + ",false,1]", invalid},
      {"repeated key", replaced("{", R"({"schema":1,)"), invalid},
      {"unknown key with any value", replaced("{", R"({"extra":{"x":[1.5,null]},)"), "ok"},
      {"schema 1.0", replaced(R"("schema":1)", R"("schema":1.0)"), invalid},
      {"schema -1", replaced(R"("schema":1)", R"("schema":-1)"), invalid},
      {"schema as text", replaced(R"("schema":1)", R"("schema":"1")"), invalid},
      {"build with exponent", replaced(R"("build":21)", R"("build":2.1e1)"), invalid},
      {"trailing text", good + " x", invalid},
      {"trailing white space", good + " \n", "ok"},
      {"byte-order mark", "\xEF\xBB\xBF" + good, invalid},
      {"missing version", replaced(R"("version":"0.2.19",)", ""), invalid},
      {"accepted as text", replaced(R"("accepted":true)", R"("accepted":"true")"), invalid},
      {"not JSON", "receipt", invalid},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.text), c.expected) << c.name;
}

TEST_F(ReceiptTest, RefusesAMissingOversizedOrUnsignedReceipt) {
  const std::string key = signer_.public_key_text();
  const std::string good = test::receipt_text(good_);
  // Trailing spaces are allowed, so padding changes only the length: 16384 bytes pass and 16385
  // bytes give kNoReceipt.
  const std::string padded = good + std::string(16385 - good.size(), ' ');
  ASSERT_EQ(padded.size(), 16385u);
  const std::string at_limit = good + std::string(16384 - good.size(), ' ');
  auto refusal = [&](const nlohmann::json& release) {
    const auto verified = verify_acceptance_receipt(release, key);
    return verified ? "ok" : verified.error();
  };
  EXPECT_EQ(refusal(release_of(at_limit)), "ok");
  EXPECT_EQ(refusal(release_of(padded)), texts::kNoReceipt);
  // A missing receipt, a receipt that is not a string and a description that is not an object all
  // report kNoReceipt. A missing signature has its own text.
  EXPECT_EQ(refusal({{"receipt_signature", "x"}}), texts::kNoReceipt);
  EXPECT_EQ(refusal({{"receipt", 5}, {"receipt_signature", "x"}}), texts::kNoReceipt);
  EXPECT_EQ(refusal(nlohmann::json::array()), texts::kNoReceipt);
  EXPECT_EQ(refusal({{"receipt", good}}), texts::kNoReceiptSignature);
  // A signature over the text plus one space fails, because it must cover the exact receipt bytes.
  EXPECT_EQ(refusal({{"receipt", good}, {"receipt_signature", signer_.signature_text(good + " ")}}),
            texts::kNotVerified);
  // The signature is checked before the text is read.
  EXPECT_EQ(refusal({{"receipt", "junk"}, {"receipt_signature", test::ReleaseSigner().signature_text("junk")}}),
            texts::kNotVerified);
}

TEST_F(ReceiptTest, KeepsTheFieldsItRead) {
  ReceiptFields fields = good_;
  fields.beta = true;
  // Parsing alone, with no signature, returns the typed fields: the package text becomes a
  // PackageKind and the optional beta comes through as set.
  const auto receipt = parse_receipt(test::receipt_text(fields));
  ASSERT_TRUE(receipt) << receipt.error();
  EXPECT_EQ(receipt->version, "0.2.19");
  EXPECT_EQ(receipt->build, 21u);
  EXPECT_EQ(receipt->platform, "linux-x86_64");
  EXPECT_EQ(receipt->package, PackageKind::Deb);
  EXPECT_EQ(receipt->artifact, "corvane_0.2.19_amd64.deb");
  EXPECT_EQ(receipt->sha256, good_.sha256);
  EXPECT_EQ(receipt->bytes, good_.bytes);
  EXPECT_TRUE(receipt->accepted);
  EXPECT_TRUE(receipt->beta);
}

}  // namespace
}  // namespace corvane::updates
