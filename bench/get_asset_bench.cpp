// Serving the largest embedded script (every request decompresses anew, by
// design) against a plain Brotli decode of the same stored stream into a buffer
// of the known size. Both measured in this run, the median of many rounds each;
// prints the two times and their ratio (goal: at most 1.5).
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "webui/asset_server.hpp"

namespace {

const corvane::assets::AssetEntry* largest_script() {
  const corvane::assets::AssetEntry* largest = nullptr;
  for (const auto& entry : corvane::assets::embedded_asset_table().entries) {
    if (entry.content_type == "text/javascript" && (!largest || entry.size > largest->size)) largest = &entry;
  }
  return largest;
}

// The median of `rounds` timings of `work`, after a few untimed ones.
double median_seconds(int rounds, const std::function<void()>& work) {
  for (int i = 0; i < 5; ++i) work();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const auto* script = largest_script();
  if (!script) {
    std::fprintf(stderr, "no script in the embedded asset table\n");
    return 1;
  }
  const std::string path(script->path);
  std::size_t served = 0;
  const double get_asset = median_seconds(201, [&] {
    auto asset = corvane::assets::get_asset(path);
    if (!asset) std::exit(1);
    served = asset->bytes.size();
  });
  std::vector<std::uint8_t> out(script->size);
  const double brotli = median_seconds(201, [&] {
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(script->stored.size(), script->stored.data(), &size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != script->size) {
      std::exit(1);
    }
  });
  std::printf("get_asset of %s (%zu bytes, %zu stored), median of 201\n", path.c_str(), served, script->stored.size());
  std::printf("  get_asset                 %10.1f us\n", get_asset * 1e6);
  std::printf("  BrotliDecoderDecompress   %10.1f us\n", brotli * 1e6);
  std::printf("  get_asset / Brotli        %10.2f   (goal: at most 1.5)\n", get_asset / brotli);
  return 0;
}
