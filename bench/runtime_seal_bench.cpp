// Seal verification on a generated runtime of about 10,000 files and 500 MB, against
// the in-process SHA-256 of the same files in the same order on one thread (the
// reference, goal 1.3x), and against `openssl dgst -sha256` and `sha256sum`. Warm
// cache: one untimed run, then the median of five. Prints the times and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "core/runtime/runtime_trust.hpp"
#include "support/sealed_runtime.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Fixed seed: the same tree on every run.
std::uint64_t generate_tree(const fs::path& root) {
  std::mt19937_64 random(20261213);
  std::vector<char> bytes;
  std::uint64_t total = 0;
  constexpr int kFiles = 10000;
  constexpr int kDirectories = 300;
  for (int i = 0; i < kFiles; ++i) {
    const auto roll = random() % 100;
    std::size_t size = 0;
    if (roll == 0) {
      size = 3'000'000 + random() % 3'000'000;  // about 1 %: a few MB
    } else if (roll < 20) {
      size = 10'000 + random() % 60'000;  // some tens of KB
    } else {
      size = 1'000 + random() % 7'000;  // mostly a few KB
    }
    bytes.resize(size);
    for (std::size_t at = 0; at < size; at += 8) {
      const auto word = random();
      std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    const auto directory = root / "data" / ("d" + std::to_string(random() % kDirectories)) /
                           ("e" + std::to_string(random() % 3));
    fs::create_directories(directory);
    std::ofstream(directory / ("f" + std::to_string(i) + ".bin"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    total += size;
  }
  return total;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One untimed run, then the median of five.
double warm_median(const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) times.push_back(seconds_of(work));
  std::sort(times.begin(), times.end());
  return times[2];
}

// Every regular file under root, in byte order of their paths.
std::vector<fs::path> files_in_order(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

// One SHA-256 per file, read in 1 MiB pieces, on this thread.
void hash_in_process(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 20);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    EVP_DigestFinal_ex(context, digest, &length);
  }
  EVP_MD_CTX_free(context);
}

void run_shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  corvane::test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  corvane::test::copy_built_runtime(runtime);
  std::printf("generating the runtime under %s ...\n", runtime.c_str());
  const auto bytes = generate_tree(runtime);
  if (!corvane::test::seal_runtime(runtime)) {
    std::fprintf(stderr, "corvane-seal refused the generated runtime\n");
    return 1;
  }
  const auto digest = corvane::test::sha256_file_hex(runtime / "runtime-seal.json");
  std::size_t files = 0, directories = 0;
  for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
    entry.is_directory() ? ++directories : ++files;
  }
  std::printf("%zu files in %zu directories, %.1f MB generated\n", files, directories,
              static_cast<double>(bytes) / 1e6);

  const double verifier = warm_median([&] {
    const auto result = corvane::core::verify_sealed_runtime_with_digest(runtime, "bench", digest);
    if (!result) {
      std::fprintf(stderr, "verification failed: %s\n", result.error().message.c_str());
      std::exit(1);
    }
  });
  const auto ordered = files_in_order(runtime);
  const double in_process = warm_median([&] { hash_in_process(ordered); });
  const auto each_file = "find '" + runtime.string() + "' -type f -print0 | LC_ALL=C sort -z | xargs -0 ";
  const double openssl = warm_median([&] { run_shell(each_file + "openssl dgst -sha256 >/dev/null"); });
  const double sha256sum = warm_median([&] { run_shell(each_file + "sha256sum >/dev/null"); });

  std::printf("seal verification (warm, median of 5)\n");
  std::printf("  verify_sealed_runtime      %8.3f s\n", verifier);
  std::printf("  in-process SHA-256         %8.3f s\n", in_process);
  std::printf("  openssl dgst -sha256       %8.3f s\n", openssl);
  std::printf("  sha256sum                  %8.3f s\n", sha256sum);
  std::printf("  verifier / in-process      %8.2f   (goal: at most 1.3)\n", verifier / in_process);
  std::printf("  verifier / openssl         %8.2f\n", verifier / openssl);
  std::printf("  verifier / sha256sum       %8.2f\n", verifier / sha256sum);
  return 0;
}
