// Verification of a 256 MiB Debian-package-shaped update (signature, length,
// SHA-256, package format) against Debian's `minisign -V` plus `sha256sum` on the
// same file (the reference, goal 1.3x at most). Warm cache: one untimed run, then
// the median of five. Prints the times, the ratio and the peak resident size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "release_maker.hpp"
#include "release_signer.hpp"
#include "support/temp_dir.hpp"
#include "updates/artifact_check.hpp"

namespace {

// Measures with steady_clock, which is monotonic, so a wall-clock adjustment during a run cannot
// make a time negative or inflated.
double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first call is untimed and only warms the page cache and allocator. The five timed runs are
// sorted, so times[2] is their median, and one outlier on either side cannot move it.
double warm_median(const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) times.push_back(seconds_of(work));
  std::sort(times.begin(), times.end());
  return times[2];
}

// A nonzero status from std::system ends the whole program, so a failing or missing tool stops the
// benchmark instead of producing a time for work that never happened.
void run_shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Fixed seed: the same payload on every run.
std::string payload(std::size_t size) {
  // The same seed as the runtime benchmark, so the payload bytes match across runs. Each 64-bit
  // word fills 8 bytes. Only the last word is truncated by the min, e.g. size 10 copies 8 bytes
  // and then 2. 256 MiB is a multiple of 8, so here nothing is truncated.
  std::mt19937_64 random(20261213);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; at += 8) {
    const auto word = random();
    std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, size - at));
  }
  return bytes;
}

}  // namespace

// A fresh process: read the artifact once, verify it, exit 0 when it passed.
int verify_once(const std::filesystem::path& dir, const std::string& sha256, std::size_t size) {
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string held;
  // Reads exactly size bytes into a buffer sized once, so this process holds the artifact a single
  // time. The signature and key files are small by comparison.
  held.resize(size);
  std::ifstream(dir / "update.deb", std::ios::binary).read(held.data(), static_cast<std::streamsize>(size));
  corvane::updates::Receipt receipt;
  receipt.bytes = size;
  receipt.sha256 = sha256;
  receipt.package = corvane::updates::PackageKind::Deb;
  const bool passed =
      corvane::updates::verify_update_artifact(receipt, held, read(dir / "signature.txt"), read(dir / "key.txt"))
          .has_value();
  return passed ? 0 : 1;
}

int main(int argc, char** argv) {
  // The child mode needs five arguments: program, flag, directory, hex digest and byte count.
  // std::stoull throws on a count that is not a number.
  if (argc == 5 && std::string(argv[1]) == "--verify-once") return verify_once(argv[2], argv[3], std::stoull(argv[4]));
  corvane::test::TempDir temp;
  const std::string artifact = corvane::test::deb_shaped(payload(256u << 20));
  const corvane::test::ReleaseSigner signer;
  const auto fields = corvane::test::receipt_for(artifact);
  corvane::updates::Receipt receipt;
  receipt.bytes = fields.bytes;
  receipt.sha256 = fields.sha256;
  receipt.package = corvane::updates::PackageKind::Deb;
  // The signature file itself is written for minisign further down. The updater is given its
  // base64 form instead.
  const std::string signature_file = signer.signature_file(artifact);
  const std::string signature = corvane::test::base64(signature_file);
  const std::string key = signer.public_key_text();

  const auto file = temp.path() / "update.deb";
  std::ofstream(file, std::ios::binary).write(artifact.data(), static_cast<std::streamsize>(artifact.size()));
  // minisign -V looks for the signature beside the file under the .minisig suffix. The -p option
  // names key.pub explicitly.
  std::ofstream(temp.path() / "update.deb.minisig") << signature_file;
  std::ofstream(temp.path() / "key.pub") << signer.public_key_file();
  std::printf("artifact: %.1f MiB\n", static_cast<double>(artifact.size()) / (1 << 20));

  const double updater = warm_median([&] {
    if (!corvane::updates::verify_update_artifact(receipt, artifact, signature, key)) {
      std::fprintf(stderr, "verification failed\n");
      std::exit(1);
    }
  });
  // Single quotes keep a temporary path with spaces as one shell word.
  const std::string quoted = "'" + file.string() + "'";
  const double reference = warm_median([&] {
    // Because of &&, sha256sum runs only after minisign has accepted the signature. A failure of
    // either one ends the program through run_shell.
    run_shell("minisign -q -V -p '" + (temp.path() / "key.pub").string() + "' -m " + quoted + " >/dev/null && sha256sum " +
              quoted + " >/dev/null");
  });
  // The peak of a fresh process that holds the artifact once and verifies it, as the install does.
  std::ofstream(temp.path() / "signature.txt") << signature;
  std::ofstream(temp.path() / "key.txt") << key;
  rusage usage{};
  const pid_t child = ::fork();
  if (child == 0) {
    // execl replaces this image with a fresh run of the same binary in --verify-once mode. If the
    // exec fails, exit code 127 makes the parent report a failed verifying process.
    const std::string size = std::to_string(artifact.size());
    ::execl("/proc/self/exe", "update_verify_bench", "--verify-once", temp.path().c_str(), receipt.sha256.c_str(),
            size.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::wait4(child, &status, 0, &usage);
  // A failed child is only reported on stderr. The timings and the peak are printed anyway.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "the verifying process failed\n");
  std::printf("verify_update_artifact        median %.3f s\n", updater);
  std::printf("minisign -V + sha256sum       median %.3f s\n", reference);
  std::printf("ratio (updater / reference)   %.2f (goal 1.3 at most)\n", updater / reference);
  std::printf("peak resident size, verifying  %.1f MiB (artifact held once: %.1f MiB)\n",
              static_cast<double>(usage.ru_maxrss) / 1024, static_cast<double>(artifact.size()) / (1 << 20));
  return 0;
}
