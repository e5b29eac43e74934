/*
 * Checks verify_minisign and decode_signature_text against signatures made by a test signer. One
 * table-driven test sends triples of data, Base64 signature file and key through verdict and
 * compares the returned text. A second test pins the whitespace, padding and length rules of
 * decoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "release_signer.hpp"
#include "updates/minisign.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

using test::base64;
using test::ReleaseSigner;

// Reduces the result to one string, "ok" or the error text, so each table row can state its
// outcome in a single field.
std::string verdict(std::string_view data, std::string_view signature, std::string_view key) {
  const auto verified = verify_minisign(data, signature, key);
  return verified ? "ok" : verified.error();
}

// Toggles the lowest bit of one byte and leaves the length unchanged. At index 3 of "release
// bytes\n" this turns 'e' into 'd'.
std::string flip_byte(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 0x01);
  return text;
}

TEST(Minisign, VerifiesOnlyThePrehashedSignatureOfThisKeyOverTheseBytes) {
  const ReleaseSigner signer;
  const ReleaseSigner other;
  const std::string data = "release bytes\n";
  const std::string key = signer.public_key_text();
  const std::string file = signer.signature_file(data, "timestamp:1 file:corvane.deb");
  // The trusted comment edited: the global signature no longer holds.
  std::string edited = file;
  // Four characters are replaced by four, so only the trusted comment's content changes, not the
  // file's layout.
  edited.replace(edited.find("file:corvane"), 4, "FILE");
  // The key line of a CRLF copy of the file is the same key.
  std::string crlf_key = signer.public_key_file();
  crlf_key.replace(crlf_key.find('\n'), 1, "\r\n");

  // Malformed input expects a decoding or parsing text, while well-formed rows that fail
  // cryptographically expect kNotVerified. The 16385-byte rows expect kInvalidSignature even
  // though 16385 'A's are not valid Base64, so the length limit applies before decoding, for keys
  // as well as signatures. In "three lines" the search for the cut starts at size minus two, which
  // skips the trailing newline and drops the last line.
  struct Case {
    const char* name;
    std::string data, signature, key, expected;
  } cases[] = {
      {"prehashed", data, base64(file), key, "ok"},
      {"CRLF key file, white space around", data, "  " + base64(file) + "\n", base64(crlf_key), "ok"},
      {"legacy form", data, signer.signature_text(data, "t", ReleaseSigner::Form::Legacy), key,
       std::string(texts::kNotVerified)},
      {"another key", data, other.signature_text(data), key, std::string(texts::kNotVerified)},
      {"one data byte flipped", flip_byte(data, 3), base64(file), key, std::string(texts::kNotVerified)},
      {"trusted comment edited", data, base64(edited), key, std::string(texts::kNotVerified)},
      {"signature over 16384 bytes", data, std::string(16385, 'A'), key, std::string(texts::kInvalidSignature)},
      {"signature not Base64", data, "%%%", key, std::string(texts::kInvalidEncoding)},
      {"signature not UTF-8", data, base64("\xff\xfe"), key, std::string(texts::kInvalidEncoding)},
      {"key not Base64", data, base64(file), "%%%", std::string(texts::kInvalidEncoding)},
      {"key over 16384 bytes", data, base64(file), std::string(16385, 'A'), std::string(texts::kInvalidSignature)},
      {"signature file as key", data, base64(file), base64(file), std::string(texts::kInvalidKey)},
      {"key as signature", data, key, key, std::string(texts::kInvalidSignature)},
      {"three lines", data, base64(file.substr(0, file.rfind('\n', file.size() - 2) + 1)), key,
       std::string(texts::kInvalidSignature)},
      {"no trusted prefix", data, base64(std::string(file).replace(file.find("\ntrusted comment: ") + 1, 8, "TRUSTED ")),
       key, std::string(texts::kInvalidSignature)},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.data, c.signature, c.key), c.expected) << c.name;
}

TEST(Minisign, DecodesSignatureTextsStrictly) {
  // Outer whitespace is trimmed before decoding, and one "=" beyond the padding is an encoding
  // error.
  EXPECT_EQ(decode_signature_text(" " + base64("abc") + "\n"), "abc");
  EXPECT_EQ(decode_signature_text(base64("ab") + "="), std::unexpected(std::string(texts::kInvalidEncoding)));
  // The text is refused for its length even though trimming would empty it, so the limit is
  // checked before trimming.
  EXPECT_EQ(decode_signature_text(std::string(16385, ' ')), std::unexpected(std::string(texts::kInvalidSignature)));
  EXPECT_TRUE(decode_signature_text(std::string(16384, ' ')).has_value());  // trims to nothing
}

}  // namespace
}  // namespace corvane::updates
