// Seeded mutations of small files of each format: every answer is either the
// refusal or a PNG inside the box. Run under the sanitizers by
// scripts/sanitize-thumbnails.sh as well.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <random>
#include <string>

#include "desktop/decode_thumbnail.hpp"
#include "support/image_fixtures.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::thumbnails {
namespace {

// Reads four bytes from `at` as a big-endian 32-bit value; the caller must keep at + 3 inside the
// string. In a PNG, offsets 16 and 20 hold the IHDR width and height, after the 8-byte signature
// and the chunk's length and type.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Row-major samples, channel by channel, each (x*7 + y*13 + c*50) mod 256; for x=1, y=2, c=1 that
// is 7+26+50 = 83.
std::vector<unsigned char> gradient(std::uint32_t width, std::uint32_t height, int channels) {
  std::vector<unsigned char> out;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) out.push_back(static_cast<unsigned char>((x * 7 + y * 13 + c * 50) & 0xFF));
  return out;
}

// Applies one to four random edits; the emptiness check matters because at() draws from 0 to
// size-1, which has no valid value for an empty string.
std::string mutate(std::string bytes, std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 4);
  const auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random); };
  const int steps = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < steps && !bytes.empty(); ++i) {
    switch (kind(random)) {
      case 0:  // one bit
        bytes[at()] ^= static_cast<char>(1 << std::uniform_int_distribution<int>(0, 7)(random));
        break;
      case 1:  // one byte, often an extreme
        bytes[at()] = static_cast<char>(random() % 3 == 0 ? 0xFF : random() & 0xFF);
        break;
      case 2:  // cut
        // A cut at position 0 empties the input and ends the loop.
        bytes.resize(at());
        break;
      case 3:  // a run of copies
        // The insert position and the byte copied come from separate draws.
        bytes.insert(at(), std::string(std::uniform_int_distribution<std::size_t>(1, 64)(random), bytes[at()]));
        break;
      case 4: {  // a header field near the start made large
        // Clamped to the last byte for inputs shorter than 32 bytes.
        const std::size_t place = std::min<std::size_t>(bytes.size() - 1, random() % 32);
        bytes[place] = static_cast<char>(0xFF);
        break;
      }
    }
  }
  return bytes;
}

TEST(DecodeMutations, NothingCrashesOrPassesTheLimits) {
  test::PngSpec png;
  png.width = 40;
  png.height = 24;
  png.colour_type = PNG_COLOR_TYPE_RGBA;
  png.rows = gradient(40, 24, 4);
  test::PngSpec interlaced = png;
  interlaced.interlaced = true;
  std::vector<unsigned char> indices(40 * 24);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<unsigned char>(i % 4);
  const std::vector<std::string> seeds = {
      test::make_png(png),
      test::make_png(interlaced),
      test::make_jpeg({40, 24, 3, gradient(40, 24, 3), 80, false}),
      test::make_jpeg({40, 24, 3, gradient(40, 24, 3), 80, true}),
      test::make_jpeg({40, 24, 4, gradient(40, 24, 4), 80, false}),
      test::make_gif(40, 24, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {{0, 0, 40, 24, indices, 2}, {5, 5, 2, 2, {1, 1, 1, 1}}}),
      test::make_webp(40, 24, 3, gradient(40, 24, 3), false),
      test::make_webp(40, 24, 4, gradient(40, 24, 4), true),
      test::make_animated_webp(40, 24, {gradient(40, 24, 4), std::vector<unsigned char>(40 * 24 * 4, 9)}),
  };
  // A fixed seed gives the same mutants on every run, so a failure reproduces.
  std::mt19937 random(20261213);
  int decoded = 0;
  for (const auto& seed : seeds) {
    // Each unmutated seed must decode; otherwise its mutants would test only the refusal.
    ASSERT_TRUE(decode_thumbnail(seed).has_value());
    for (int i = 0; i < 700; ++i) {
      const std::string input = mutate(seed, random);
      const auto answer = decode_thumbnail(input);
      if (!answer) {
        ASSERT_EQ(answer.error(), "That link is not a supported image.");
        continue;
      }
      ++decoded;
      // 33 bytes is the signature plus the whole IHDR chunk: length, type, 13 data bytes and CRC.
      // The box is at most 480 by 480.
      ASSERT_GE(answer->size(), 33u);
      ASSERT_EQ(answer->substr(1, 3), "PNG");
      ASSERT_LE(be32(*answer, 16), 480u);
      ASSERT_LE(be32(*answer, 20), 480u);
    }
  }
  // Without any decoded mutant, the size checks above would never have run.
  EXPECT_GT(decoded, 0) << "some mutants still decode";
}

}  // namespace
}  // namespace corvane::thumbnails
