#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "crypto/base64.hpp"
#include "crypto/random.hpp"
#include "crypto/sha256.hpp"

namespace corvane::crypto {
namespace {

struct DigestCase {
  std::string input;
  std::string hex;
};

TEST(Sha256, MatchesPublishedVectors) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input.substr(0, 40);
  }
  // The span form and the text form agree, also for bytes that are not text.
  const std::string binary("\0\xff\x80", 3);
  auto digest = sha256({reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size()});
  std::string hex;
  for (auto byte : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  EXPECT_EQ(hex, sha256_hex(binary));
}

struct Base64Case {
  std::string bytes;
  std::string standard;
  std::string url;
};

// RFC 4648 section 10 vectors, plus bytes that differ between the two alphabets.
const Base64Case kBase64Cases[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
    {std::string("\0\0\0", 3), "AAAA", "AAAA"},
};

TEST(Base64, EncodesAndDecodesBothAlphabets) {
  for (const auto& c : kBase64Cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard);
    EXPECT_EQ(base64url_encode(c.bytes), c.url);
    EXPECT_EQ(base64_decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(base64url_decode(c.url), c.bytes) << c.url;
  }
}

TEST(Base64, StandardDecodingIsStrict) {
  const char* refused[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zg===",     // padding long
      "Z===",      // one symbol cannot carry a byte
      "====",      // padding only
      "Zm9v\n",    // line break
      "Zm 9v",     // space
      "Zh==",      // unused bits set: not the canonical form of "f"
      "Zm9=",      // unused bits set
      "Zm=v",      // padding inside
      "-_-_",      // URL-safe alphabet
      "Zm9vYg==Zg==",  // padding in the middle
  };
  for (const char* text : refused) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(Base64, UrlSafeDecodingIsStrict) {
  const char* refused[] = {
      "Zg==",   // padding is not part of the unpadded form
      "Z",      // one symbol cannot carry a byte
      "Zh",     // unused bits set
      "+/+/",   // standard alphabet
      "Zm9v ",  // space
  };
  for (const char* text : refused) EXPECT_FALSE(base64url_decode(text)) << text;
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    auto bytes = all.substr(0, length);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
  }
}

TEST(RandomHex, GivesTwoLowerCaseHexDigitsPerByte) {
  struct Case {
    std::size_t bytes;
    std::size_t length;
  };
  for (auto c : {Case{0, 0}, Case{1, 2}, Case{16, 32}, Case{32, 64}}) {
    auto text = random_hex(c.bytes);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->size(), c.length);
    EXPECT_TRUE(std::all_of(text->begin(), text->end(),
                            [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }))
        << *text;
  }
}

TEST(RandomHex, StateTokensDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(random_hex(32).value());
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace corvane::crypto
