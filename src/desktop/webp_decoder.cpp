// WebP: a still image decoded into a buffer the host allocated; an animation's
// first frame as the animation decoder composes it, in RGBA.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {
namespace {

// Decodes WebP bytes into a RasterImage. decode_webp reads the bitstream features and rejects
// sizes that image_allowed refuses. It then hands an animation to first_frame, or decodes a still
// image straight into a buffer from allocate_image. This deleter lets a unique_ptr free the
// animation decoder on every early return in first_frame. Still images get 3 or 4 channels
// depending on their alpha flag; animations always get 4, because the decoder is set to RGBA.
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::optional<RasterImage> first_frame(std::string_view bytes) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::nullopt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return std::nullopt;
  auto image = allocate_image(info.canvas_width, info.canvas_height, 4, 8);
  if (!image) return std::nullopt;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // One GetNext call yields the first frame already composed onto the canvas; a null frame pointer
  // counts as a failure.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame) return std::nullopt;
  std::memcpy(image->pixels.get(), frame, image->byte_size());
  return image;
}

}  // namespace

std::optional<RasterImage> decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  // Checked before the animation decoder sets up its own canvases.
  if (!image_allowed(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), 4, 1))
    return std::nullopt;
  if (features.has_animation) return first_frame(bytes);

  const int channels = features.has_alpha ? 4 : 3;
  auto image = allocate_image(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
                              channels, 8);
  if (!image) return std::nullopt;
  // The buffer's own row length is passed as the stride, so libwebp writes each row at the offset
  // that RasterImage uses.
  const int stride = static_cast<int>(image->row_bytes());
  const std::uint8_t* done =
      channels == 4 ? WebPDecodeRGBAInto(data, bytes.size(), image->pixels.get(), image->byte_size(), stride)
                    : WebPDecodeRGBInto(data, bytes.size(), image->pixels.get(), image->byte_size(), stride);
  // A null result means the data could not be decoded into the given buffer; the allocated image
  // is then discarded.
  if (!done) return std::nullopt;
  return image;
}

}  // namespace corvane::thumbnails
