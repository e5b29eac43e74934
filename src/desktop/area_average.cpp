#include "desktop/area_average.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvane::thumbnails {
namespace {

// The share of one input pixel in one output pixel along one axis.
struct Weight {
  std::uint32_t output;
  double share;  // overlap / footprint, so each output's shares sum to 1
};

// For every input position, the one or two outputs it overlaps (shrinking only).
std::vector<std::vector<Weight>> axis_weights(std::uint32_t from, std::uint32_t to) {
  std::vector<std::vector<Weight>> weights(from);
  const double footprint = double(from) / double(to);
  for (std::uint32_t out = 0; out < to; ++out) {
    const double start = double(out) * from / to;
    const double end = double(out + 1) * from / to;
    const auto first = static_cast<std::uint32_t>(std::floor(start));
    const auto last = std::min(from, static_cast<std::uint32_t>(std::ceil(end)));
    for (std::uint32_t in = first; in < last; ++in) {
      const double overlap = std::min(double(in + 1), end) - std::max(double(in), start);
      if (overlap > 0) weights[in].push_back({out, overlap / footprint});
    }
  }
  return weights;
}

double sample_at(const unsigned char* row, std::size_t index, bool wide) {
  if (!wide) return row[index];
  std::uint16_t value;
  std::memcpy(&value, row + 2 * index, 2);
  return value;
}

void store_sample(unsigned char* row, std::size_t index, double value, bool wide) {
  const double top = wide ? 65535.0 : 255.0;
  const double rounded = std::clamp(std::round(value), 0.0, top);  // std::round: half away from zero
  if (!wide) {
    row[index] = static_cast<unsigned char>(rounded);
    return;
  }
  const auto narrow = static_cast<std::uint16_t>(rounded);
  std::memcpy(row + 2 * index, &narrow, 2);
}

}  // namespace

Size thumbnail_size(Size source) {
  if (std::max(source.width, source.height) <= kThumbnailBox) return source;
  const double r = std::min(double(kThumbnailBox) / source.width, double(kThumbnailBox) / source.height);
  const auto side = [r](std::uint32_t length) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(length * r)));
  };
  return {side(source.width), side(source.height)};
}

std::optional<RasterImage> area_average(const RasterImage& source, Size target) {
  auto result = allocate_image(target.width, target.height, source.channels, source.depth);
  if (!result) return std::nullopt;
  const bool wide = source.depth == 16;
  const std::size_t channels = static_cast<std::size_t>(source.channels);
  const auto columns = axis_weights(source.width, target.width);
  const auto rows = axis_weights(source.height, target.height);

  // Each input row is first averaged across into `across`, then added into the
  // accumulators of the output rows it overlaps; an output row is written once
  // no later input row can reach it.
  std::vector<double> across(std::size_t(target.width) * channels);
  std::vector<std::vector<double>> pending(target.height);
  std::uint32_t next_to_write = 0;
  const auto write_row = [&](std::uint32_t out) {
    unsigned char* row = result->pixels.get() + result->row_bytes() * out;
    for (std::size_t i = 0; i < pending[out].size(); ++i) store_sample(row, i, pending[out][i], wide);
    std::vector<double>().swap(pending[out]);
  };

  for (std::uint32_t y = 0; y < source.height; ++y) {
    std::fill(across.begin(), across.end(), 0.0);
    const unsigned char* in_row = source.pixels.get() + source.row_bytes() * y;
    for (std::uint32_t x = 0; x < source.width; ++x) {
      for (const Weight& w : columns[x]) {
        double* out = across.data() + std::size_t(w.output) * channels;
        for (std::size_t c = 0; c < channels; ++c) out[c] += w.share * sample_at(in_row, std::size_t(x) * channels + c, wide);
      }
    }
    for (const Weight& w : rows[y]) {
      auto& sum = pending[w.output];
      if (sum.empty()) sum.assign(across.size(), 0.0);
      for (std::size_t i = 0; i < across.size(); ++i) sum[i] += w.share * across[i];
    }
    // Rows before the first output this input row reaches are complete.
    const std::uint32_t reached = rows[y].empty() ? next_to_write : rows[y].front().output;
    while (next_to_write < reached) write_row(next_to_write++);
  }
  while (next_to_write < target.height) write_row(next_to_write++);
  return result;
}

}  // namespace corvane::thumbnails
