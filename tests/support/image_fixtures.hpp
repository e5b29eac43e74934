#pragma once
// Small image files written by the same libraries the thumbnails decode with, so
// tests and benchmarks make their inputs themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

// Rows as PNG stores them (16-bit samples big-endian), no padding.
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colour_type = 2;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  std::vector<unsigned char> rows;
  std::vector<unsigned char> palette;  // RGB triples, for colour type 3
  std::vector<unsigned char> alpha;    // tRNS entries of a palette
  bool interlaced = false;
  int compression = 6;
};
std::string make_png(const PngSpec& spec);

// A PNG whose header claims width x height RGBA8 over a tiny image stream.
std::string make_png_claiming(std::uint32_t width, std::uint32_t height);

// Interleaved 8-bit samples: 1 (grey), 3 (RGB) or 4 (CMYK, written with the
// Adobe marker, so its values are inverted: 255 is no ink).
struct JpegSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int components = 3;
  std::vector<unsigned char> samples;
  int quality = 90;
  bool progressive = false;
};
std::string make_jpeg(const JpegSpec& spec);

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  std::vector<unsigned char> indices;
  int transparent = -1;
};
// A GIF89a with a global palette of RGB triples (2 to 256 colours, a power of two).
std::string make_gif(int screen_width, int screen_height, const std::vector<unsigned char>& palette,
                     const std::vector<GifFrame>& frames);

// RGBA (4 channels) or RGB (3 channels) samples.
std::string make_webp(int width, int height, int channels, const std::vector<unsigned char>& samples, bool lossless,
                      float quality = 90);
// An animation of RGBA frames, each 100 ms.
std::string make_animated_webp(int width, int height, const std::vector<std::vector<unsigned char>>& frames);

// width x height pixels all equal to `pixel`.
std::vector<unsigned char> solid(std::uint32_t width, std::uint32_t height, const std::vector<unsigned char>& pixel);

}  // namespace corvane::test
