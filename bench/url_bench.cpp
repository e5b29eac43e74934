// Cost of parsing the URLs the host handles (loopback calls, callbacks, links) and of
// decoding a callback query.
#include <benchmark/benchmark.h>

#include <string>

#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace {

void BM_ParseLoopbackUrl(benchmark::State& state) {
  // DoNotOptimize keeps each parse result alive, so the call is not removed as unused.
  for (auto _ : state) benchmark::DoNotOptimize(corvane::url::parse("http://127.0.0.1:43127/runtime/config?x=1"));
}
BENCHMARK(BM_ParseLoopbackUrl);

void BM_ParseLinkWithDotSegments(benchmark::State& state) {
  for (auto _ : state) {
    // The input combines an upper-case scheme and host, an explicit default port, dot segments, a
    // percent-escape, a plus sign in the query and a fragment.
    benchmark::DoNotOptimize(corvane::url::parse("HTTPS://News.Example.com:443/a/./b/../c/%7Efile?q=a+b#top"));
  }
}
BENCHMARK(BM_ParseLinkWithDotSegments);

void BM_ParseInternationalHost(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corvane::url::parse("https://bücher.example/katalog"));
}
BENCHMARK(BM_ParseInternationalHost);

void BM_ParseRelativeAgainstBase(benchmark::State& state) {
  // The base is parsed once, outside the timed loop. &*base assumes that parse succeeded.
  const auto base = corvane::url::parse("https://example.com/a/b/c/d");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::url::parse("../../x/y?z", &*base));
}
BENCHMARK(BM_ParseRelativeAgainstBase);

void BM_ParseCallbackQuery(benchmark::State& state) {
  // A query of three pairs, with a percent-escaped slash, 64 repeated characters and plus signs,
  // decoded as form data.
  const std::string query = "code=4%2F0AbCdEf-GhIjKl&state=" + std::string(64, 'a') + "&scope=openid+email+profile";
  for (auto _ : state) benchmark::DoNotOptimize(corvane::url::parse_form(query));
}
BENCHMARK(BM_ParseCallbackQuery);

// Long input: the parser must stay linear.
void BM_ParseLongPath(benchmark::State& state) {
  std::string input = "https://example.com";
  // The arguments 100, 1000 and 100000 build paths of growing length. SetBytesProcessed turns each
  // result into a throughput, so a linear parser shows a roughly equal rate at every size.
  for (int i = 0; i < state.range(0); ++i) input += "/segment%20" + std::to_string(i);
  for (auto _ : state) benchmark::DoNotOptimize(corvane::url::parse(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ParseLongPath)->Arg(100)->Arg(1000)->Arg(100000);

}  // namespace
