// The news thumbnail's decode, area average and PNG encode on worst-case 4096 x 4096
// inputs that fit the 512 KiB body cap, a decompression bomb's refusal, and the
// memory of 16 thumbnails at once under the two decode slots. Peak RSS is the
// process's (ru_maxrss), so run one benchmark per process to read it alone:
// bench/thumbnail-bench.sh does, and times the reference tools on the same files.
// `--write-inputs DIR` writes the inputs and exits.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "async/async_runtime.hpp"
#include "desktop/decode_thumbnail.hpp"
#include "desktop/news_thumbnail.hpp"
#include "support/image_fixtures.hpp"

namespace {

using namespace corvane;
constexpr std::uint32_t kSide = 4096;

// Smooth colour fields: gradients with slow waves, as a photograph's sky and skin.
std::vector<unsigned char> smooth(int channels) {
  std::vector<unsigned char> out(std::size_t(kSide) * kSide * channels);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double a = 0.5 + 0.5 * std::sin(x / 300.0) * std::cos(y / 410.0);
      const unsigned char values[4] = {static_cast<unsigned char>(40 + 180 * a), static_cast<unsigned char>(x * 200 / kSide),
                                       static_cast<unsigned char>(y * 200 / kSide), 255};
      for (int c = 0; c < channels; ++c) out[i++] = values[c];
    }
  return out;
}

// Each input is made on first use, so a process that runs one benchmark holds only its own.
std::string make_input(const std::string& name) {
  if (name == "baseline.jpg" || name == "progressive.jpg")
    return test::make_jpeg({kSide, kSide, 3, smooth(3), 40, name == "progressive.jpg"});
  if (name == "lossy.webp") return test::make_webp(kSide, kSide, 3, smooth(3), false, 30);
  if (name == "flat.png") {
    test::PngSpec flat;
    flat.width = kSide;
    flat.height = kSide;
    flat.colour_type = PNG_COLOR_TYPE_RGB;
    flat.rows = test::solid(kSide, kSide, {30, 90, 160});
    flat.compression = 9;
    return test::make_png(flat);
  }
  if (name == "bands.gif") {
    std::vector<unsigned char> bands(std::size_t(kSide) * kSide);
    for (std::size_t i = 0; i < bands.size(); ++i) bands[i] = static_cast<unsigned char>((i / kSide) / 1024);
    return test::make_gif(kSide, kSide, {0, 0, 0, 80, 80, 80, 160, 160, 160, 240, 240, 240},
                          {{0, 0, int(kSide), int(kSide), bands, -1}});
  }
  return test::make_png_claiming(10000, 10000);  // "bomb.png"
}

const std::vector<std::string> kInputNames = {"baseline.jpg", "progressive.jpg", "lossy.webp",
                                              "flat.png",     "bands.gif",       "bomb.png"};

const std::string& input(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  std::lock_guard lock(mutex);
  auto found = made.find(name);
  if (found == made.end()) found = made.emplace(name, make_input(name)).first;
  return found->second;
}

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_DecodeThumbnail(benchmark::State& state, const std::string& name) {
  const std::string& body = input(name);
  for (auto _ : state) {
    auto png = thumbnails::decode_thumbnail(body);
    if (!png && name != "bomb.png") state.SkipWithError(png.error().c_str());
    benchmark::DoNotOptimize(png);
  }
  state.counters["input_bytes"] = double(body.size());
  state.counters["peak_rss_MiB"] = double(peak_rss_kib()) / 1024.0;
}
BENCHMARK_CAPTURE(BM_DecodeThumbnail, baseline_jpeg, std::string("baseline.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThumbnail, progressive_jpeg, std::string("progressive.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThumbnail, lossy_webp, std::string("lossy.webp"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThumbnail, flat_png, std::string("flat.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThumbnail, gif, std::string("bands.gif"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThumbnail, bomb_refusal, std::string("bomb.png"))->Unit(benchmark::kMicrosecond);

// Sixteen baseline JPEGs at once: the slots keep two decodes in memory.
void BM_SixteenAtOnce(benchmark::State& state) {
  AsyncRuntime runtime(4, 16);
  const std::string& body = input("baseline.jpg");
  for (auto _ : state) {
    std::vector<std::future<std::expected<std::string, std::string>>> answers;
    for (int i = 0; i < 16; ++i)
      answers.push_back(boost::asio::co_spawn(runtime.io(), thumbnails::decode_in_slot(runtime, body),
                                              boost::asio::use_future));
    for (auto& answer : answers) benchmark::DoNotOptimize(answer.get());
  }
  state.counters["peak_rss_MiB"] = double(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_SixteenAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    std::filesystem::create_directories(argv[2]);
    for (const auto& name : kInputNames) {
      const std::string& bytes = input(name);
      std::ofstream(std::filesystem::path(argv[2]) / name, std::ios::binary) << bytes;
      std::cout << name << " " << bytes.size() << "\n";
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
