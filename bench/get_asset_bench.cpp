// Serving the largest embedded script: every request decompresses anew, by design.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "webui/asset_server.hpp"

namespace {

std::string largest_script() {
  const auto& entries = corvane::assets::embedded_asset_table().entries;
  const corvane::assets::AssetEntry* largest = nullptr;
  for (const auto& entry : entries) {
    if (entry.content_type == "text/javascript" && (!largest || entry.size > largest->size)) largest = &entry;
  }
  return largest ? std::string(largest->path) : "/index.html";
}

void BM_GetLargestScript(benchmark::State& state) {
  const auto path = largest_script();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto asset = corvane::assets::get_asset(path);
    bytes = asset->bytes.size();
    benchmark::DoNotOptimize(asset);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(path);
}
BENCHMARK(BM_GetLargestScript);

}  // namespace
