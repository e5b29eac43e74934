/*
 * Checks decode_thumbnail, which turns PNG, JPEG, GIF or WebP bytes into a PNG thumbnail, and
 * area_average, which shrinks a raster by weighting each source pixel by how much of it falls
 * inside each target pixel. Inputs come from the fixture builders. Outputs are judged in one of
 * two ways: by reading the PNG header fields straight from the answer's bytes, or by decoding the
 * thumbnail back with decode_png and reading single pixels. Tables of cases cover the size box,
 * which colour types and bit depths are kept or widened, refusals of unsupported, truncated or
 * oversized input, and rounding in the averaging.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop/area_average.hpp"
#include "desktop/decode_thumbnail.hpp"
#include "desktop/image_codecs.hpp"
#include "support/image_fixtures.hpp"

// Fixture specs list their leading fields only; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::thumbnails {
namespace {

using test::make_gif;
using test::make_jpeg;
using test::make_png;
using test::solid;

// What the answer's PNG header says.
struct PngHeader {
  std::uint32_t width;
  std::uint32_t height;
  // bit_depth and colour_type are the raw IHDR bytes, compared against libpng's PNG_COLOR_TYPE_*
  // values.
  int bit_depth;
  int colour_type;
};

// Reads a big-endian 32-bit value, the byte order PNG uses for its fields. Each char goes through
// uint8_t first, so bytes above 0x7F do not sign-extend into the high bits.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The 8-byte signature comes first, then the chunk length and the "IHDR" type at offset 12. So
// width sits at 16, height at 20, bit depth at 24 and colour type at 25. The 33 bytes are the
// signature plus a 25-byte IHDR chunk: length 4, type 4, data 13 and CRC 4.
PngHeader header_of(const std::string& png) {
  EXPECT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  return {be32(png, 16), be32(png, 20), std::uint8_t(png[24]), std::uint8_t(png[25])};
}

// The thumbnail, decoded back.
RasterImage thumbnail_pixels(const std::string& input) {
  // A failure in either stage is recorded as a test failure, and a default RasterImage comes back
  // so the calling test keeps running.
  auto png = decode_thumbnail(input);
  EXPECT_TRUE(png.has_value()) << (png ? "" : png.error());
  if (!png) return {};
  auto image = decode_png(*png);
  EXPECT_TRUE(image.has_value());
  return image ? std::move(*image) : RasterImage{};
}

// Skips whole rows, then bytes_per_sample × channels bytes per pixel, so the same helper reads 8-
// and 16-bit images. The result holds the pixel's raw bytes in memory order, two per sample at 16
// bits.
std::vector<unsigned char> pixel_at(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
  const unsigned char* at = image.pixels.get() + image.row_bytes() * y + image.bytes_per_sample() * image.channels * x;
  return std::vector<unsigned char>(at, at + image.bytes_per_sample() * image.channels);
}

std::string rgb_png(std::uint32_t width, std::uint32_t height) {
  return make_png({width, height, PNG_COLOR_TYPE_RGB, 8, solid(width, height, {10, 20, 30})});
}

// True only for a failure carrying this exact sentence, so a failure for any other reason does not
// count as unsupported.
bool unsupported(const std::string& input) {
  auto answer = decode_thumbnail(input);
  return !answer && answer.error() == "That link is not a supported image.";
}

// The thumbnail fits a 480-pixel box, keeps the aspect ratio and never enlarges. 481×10 scales by
// 480/481 to 480×9.98, which becomes 10. 4000×3 gives 0.36 rows and is kept at one. 300×200 is
// already inside the box and stays as it is.
TEST(DecodeThumbnail, SizesFollowTheBox) {
  struct Case {
    std::uint32_t width, height, out_width, out_height;
  } cases[] = {{481, 10, 480, 10}, {4000, 3, 480, 1}, {300, 200, 300, 200}, {10, 481, 10, 480}, {960, 960, 480, 480}};
  for (const auto& c : cases) {
    auto png = decode_thumbnail(rgb_png(c.width, c.height));
    ASSERT_TRUE(png.has_value()) << c.width << "x" << c.height;
    const auto header = header_of(*png);
    EXPECT_EQ(header.width, c.out_width) << c.width << "x" << c.height;
    EXPECT_EQ(header.height, c.out_height) << c.width << "x" << c.height;
  }
  EXPECT_TRUE(unsupported(rgb_png(5000, 100))) << "wider than 4,096";
}

// Grey, grey+alpha, RGB and RGBA keep their colour type. 1-bit grey is widened to 8 bits. A
// palette becomes RGB, or RGBA when it has a tRNS entry. 16-bit depth is kept.
TEST(DecodeThumbnail, PngKeepsItsColourType) {
  struct Case {
    const char* what;
    test::PngSpec spec;
    int bit_depth, colour_type;
  } cases[] = {
      {"grey 8", {2, 2, PNG_COLOR_TYPE_GRAY, 8, solid(2, 2, {7})}, 8, PNG_COLOR_TYPE_GRAY},
      {"grey 1 to 8", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xF0}}, 8, PNG_COLOR_TYPE_GRAY},
      {"grey+alpha", {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, solid(2, 2, {7, 200})}, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
      {"palette with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 0, 255}, {128}}, 8,
       PNG_COLOR_TYPE_RGBA},
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 0, 255}}, 8, PNG_COLOR_TYPE_RGB},
      {"rgb 16", {2, 2, PNG_COLOR_TYPE_RGB, 16, solid(2, 2, {0x12, 0x34, 0, 0, 0xFF, 0xFF})}, 16, PNG_COLOR_TYPE_RGB},
      {"rgba 8", {2, 2, PNG_COLOR_TYPE_RGBA, 8, solid(2, 2, {1, 2, 3, 4})}, 8, PNG_COLOR_TYPE_RGBA},
  };
  for (const auto& c : cases) {
    auto png = decode_thumbnail(make_png(c.spec));
    ASSERT_TRUE(png.has_value()) << c.what;
    const auto header = header_of(*png);
    EXPECT_EQ(header.bit_depth, c.bit_depth) << c.what;
    EXPECT_EQ(header.colour_type, c.colour_type) << c.what;
  }
  // The palette's transparency reaches the alpha channel; 16-bit samples survive.
  auto palette = thumbnail_pixels(make_png(cases[3].spec));
  // Palette entry 0 is red with transparency 128. Entry 1 is blue and has no tRNS entry, so it
  // reads as fully opaque at 255.
  EXPECT_EQ(pixel_at(palette, 0, 0), (std::vector<unsigned char>{255, 0, 0, 128}));
  EXPECT_EQ(pixel_at(palette, 1, 0), (std::vector<unsigned char>{0, 0, 255, 255}));
  auto wide = thumbnail_pixels(make_png(cases[5].spec));
  std::uint16_t red;
  // The two bytes of the last pixel's red sample are copied into a native uint16_t. So 0x1234 is
  // expected as a value in host byte order, and the whole 2×2 image is shown to be kept.
  std::memcpy(&red, pixel_at(wide, 1, 1).data(), 2);
  EXPECT_EQ(red, 0x1234);
}

TEST(DecodeThumbnail, OtherFormatsAndTheirColourTypes) {
  // A CMYK JPEG (Adobe, inverted: 255 is no ink) of pure red comes out RGB.
  auto cmyk = thumbnail_pixels(make_jpeg({16, 16, 4, solid(16, 16, {255, 0, 0, 255}), 100}));
  ASSERT_EQ(cmyk.channels, 3);
  const auto red = pixel_at(cmyk, 8, 8);
  // Lossy coding drifts a few levels, so red is checked within 5 of 255 and the other channels
  // within 5 of 0.
  EXPECT_GE(red[0], 250);
  EXPECT_LE(red[1], 5);
  EXPECT_LE(red[2], 5);
  EXPECT_EQ(thumbnail_pixels(make_jpeg({8, 8, 1, solid(8, 8, {90})})).channels, 1);
  EXPECT_EQ(thumbnail_pixels(make_jpeg({8, 8, 3, solid(8, 8, {90, 1, 2}), 90, true})).channels, 3);

  // An animated GIF gives its first frame, on a transparent canvas where the frame does not reach.
  const std::vector<unsigned char> palette = {255, 0, 0, 0, 0, 255};
  // The first frame paints only its 2×2 middle, with palette index 0 (red). The second frame would
  // fill the whole canvas with index 1 (blue). Red at (1,1) shows that only the first frame is
  // used, and alpha 0 at (0,0) shows that the uncovered canvas stays transparent.
  auto gif = thumbnail_pixels(make_gif(4, 4, palette,
                                       {{1, 1, 2, 2, std::vector<unsigned char>(4, 0)},
                                        {0, 0, 4, 4, std::vector<unsigned char>(16, 1)}}));
  ASSERT_EQ(gif.channels, 4);
  EXPECT_EQ(pixel_at(gif, 1, 1), (std::vector<unsigned char>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(gif, 0, 0)[3], 0);

  const auto red_frame = solid(4, 4, {255, 0, 0, 255});
  const auto blue_frame = solid(4, 4, {0, 0, 255, 255});
  // Animated WebP likewise yields its first frame, so the centre is red, not blue. A still WebP
  // keeps its three or four channels.
  auto animated = thumbnail_pixels(test::make_animated_webp(4, 4, {red_frame, blue_frame}));
  ASSERT_EQ(animated.channels, 4);
  EXPECT_EQ(pixel_at(animated, 2, 2), (std::vector<unsigned char>{255, 0, 0, 255}));
  EXPECT_EQ(thumbnail_pixels(test::make_webp(4, 4, 3, solid(4, 4, {1, 2, 3}), true)).channels, 3);
  EXPECT_EQ(thumbnail_pixels(test::make_webp(4, 4, 4, solid(4, 4, {1, 2, 3, 100}), true)).channels, 4);
}

// Empty input, BMP, SVG, AVIF and HTML all get the unsupported sentence rather than a separate
// error.
TEST(DecodeThumbnail, RefusesWhatIsNotAnImageOrIsBroken) {
  const std::string bmp = "BM" + std::string(60, '\0');
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
  // The explicit length of 12 is needed because the bytes begin with NULs, which would end a plain
  // C-string construction at once.
  const std::string avif = std::string("\0\0\0\x1C" "ftypavif", 12) + std::string(40, '\0');
  for (const std::string& input : {std::string(), bmp, svg, avif, std::string("<html><body>hi</body></html>")})
    EXPECT_TRUE(unsupported(input)) << input.substr(0, 8);

  const std::string good[] = {
      rgb_png(20, 20), make_jpeg({200, 200, 3, test::solid(200, 200, {9, 8, 7}), 100}),
      make_gif(20, 20, {0, 0, 0, 255, 255, 255}, {{0, 0, 20, 20, std::vector<unsigned char>(400, 1)}}),
      test::make_webp(20, 20, 3, solid(20, 20, {1, 2, 3}), false)};
  for (const auto& file : good) {
    ASSERT_FALSE(unsupported(file));
    // Half of each good file is refused with the same sentence, so a cut-off body never yields a
    // partial image.
    EXPECT_TRUE(unsupported(file.substr(0, file.size() / 2))) << "truncated " << file.substr(0, 4);
  }
}

TEST(DecodeThumbnail, LimitsBeforeAllocation) {
  EXPECT_TRUE(unsupported(test::make_png_claiming(10000, 10000))) << "a header beyond the side limit";
  // Refused although its only frame covers one pixel, so the 5000-wide canvas size is what is
  // judged.
  EXPECT_TRUE(unsupported(make_gif(5000, 10, {0, 0, 0, 255, 255, 255}, {{0, 0, 1, 1, {1}}})));

  // 4096 x 4096 RGBA8 is exactly 64 MiB and decodes; RGB16 (96 MiB) is refused.
  const std::uint32_t side = 4096;
  // The limit is inclusive. 4096 × 4096 × 4 bytes is 67,108,864 bytes and decodes. At 16-bit RGB
  // each pixel takes 6 bytes, 100,663,296 in all, which is over the limit.
  auto rgba = make_png({side, side, PNG_COLOR_TYPE_RGBA, 8, std::vector<unsigned char>(std::size_t(side) * side * 4, 0x40), {}, {}, false, 9});
  auto png = decode_thumbnail(rgba);
  ASSERT_TRUE(png.has_value());
  // The 4096-wide source shrinks to the 480 box.
  EXPECT_EQ(header_of(*png).width, 480u);
  auto wide = make_png({side, side, PNG_COLOR_TYPE_RGB, 16, std::vector<unsigned char>(std::size_t(side) * side * 6, 0x40), {}, {}, false, 9});
  EXPECT_TRUE(unsupported(wide));
}

// Builds a RasterImage with allocate_image and fills it sample by sample. At depth 16 each value's
// two bytes are copied in host order, which matches how samples_of reads them back. The list must
// not hold more than width × height × channels samples.
RasterImage image_of(std::uint32_t width, std::uint32_t height, int channels, int depth,
                     const std::vector<std::uint16_t>& samples) {
  auto image = allocate_image(width, height, channels, depth);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (depth == 8) {
      image->pixels.get()[i] = static_cast<unsigned char>(samples[i]);
    } else {
      std::memcpy(image->pixels.get() + 2 * i, &samples[i], 2);
    }
  }
  return std::move(*image);
}

// The reverse of image_of: it returns every sample widened to uint16_t, so 8- and 16-bit results
// compare against one vector type.
std::vector<std::uint16_t> samples_of(const RasterImage& image) {
  std::vector<std::uint16_t> out(std::size_t(image.width) * image.height * image.channels);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (image.depth == 8) {
      out[i] = image.pixels.get()[i];
    } else {
      std::memcpy(&out[i], image.pixels.get() + 2 * i, 2);
    }
  }
  return out;
}

// Each output pixel is the overlap-weighted mean of the source pixels it covers, with halves
// rounded away from zero. For 3×1 to 2×1, each output spans 1.5 source pixels: (0 + 90·0.5)/1.5 =
// 30 and (90·0.5 + 180)/1.5 = 150. For 16 bits, 1000 and 1003 average 1001.5, which becomes 1002.
// Alpha (255+0)/2 = 127.5 becomes 128, while red stays 255 because colours are not premultiplied.
TEST(AreaAverage, WeightsByOverlap) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    int channels, depth;
    std::vector<std::uint16_t> in;
    Size target;
    std::vector<std::uint16_t> out;
  } cases[] = {
      {"2x2 to 1x1 is the mean (half rounds away from zero)", 2, 2, 1, 8, {0, 1, 0, 0}, {1, 1}, {0}},
      {"2x2 mean 10.5 rounds up", 2, 2, 1, 8, {10, 11, 10, 11}, {1, 1}, {11}},
      {"3x1 to 2x1: the middle pixel counts half to each side", 3, 1, 1, 8, {0, 90, 180}, {2, 1}, {30, 150}},
      {"16-bit keeps its precision", 2, 1, 1, 16, {1000, 1003}, {1, 1}, {1002}},
      {"straight means: transparent pixels keep their colour", 2, 1, 4, 8, {255, 0, 0, 255, 255, 0, 0, 0}, {1, 1},
       {255, 0, 0, 128}},
      {"rows too", 1, 3, 1, 8, {0, 90, 180}, {1, 2}, {30, 150}},
  };
  for (const auto& c : cases) {
    auto shrunk = area_average(image_of(c.width, c.height, c.channels, c.depth, c.in), c.target);
    ASSERT_TRUE(shrunk.has_value()) << c.what;
    EXPECT_EQ(samples_of(*shrunk), c.out) << c.what;
  }
  // thumbnail_size applies the same box rule to bare sizes without decoding. It matches the
  // dimensions checked through full decodes above.
  EXPECT_EQ(thumbnail_size({4000, 3}), (Size{480, 1}));
  EXPECT_EQ(thumbnail_size({481, 10}), (Size{480, 10}));
  EXPECT_EQ(thumbnail_size({300, 200}), (Size{300, 200}));
}

}  // namespace
}  // namespace corvane::thumbnails
