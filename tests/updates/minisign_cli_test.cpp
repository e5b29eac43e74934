// Debian's minisign and the updater agree both ways: what the tool signs the
// updater accepts (the legacy form excepted), and what the test signer signs the
// tool verifies. Keys are made in a temporary directory for each run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "release_signer.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "updates/minisign.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MinisignCli : public ::testing::Test {
 protected:
  MinisignCli() {
    data_ = dir_.path() / "release.bin";
    // 100000 bytes of 'r' followed by "end", so any appended byte changes the signed data.
    std::ofstream(data_, std::ios::binary) << std::string(100000, 'r') << "end";
  }
  test::ProgramResult minisign(std::vector<std::string> args) const {
    args.insert(args.begin(), "minisign");
    return test::run_program(args);
  }

  corvane::test::TempDir dir_;
  fs::path data_;
};

TEST_F(MinisignCli, TheUpdaterAcceptsWhatTheToolSignsPrehashedOnly) {
  const auto pub = dir_.path() / "key.pub";
  const auto sec = dir_.path() / "key.sec";
  // -W creates the key pair without a password, so the signing call below never prompts.
  ASSERT_EQ(minisign({"-G", "-W", "-p", pub.string(), "-s", sec.string()}).exit_code, std::optional<int>(0));
  const auto signed_ok = minisign({"-S", "-s", sec.string(), "-m", data_.string(), "-t", "file:release.bin"});
  ASSERT_EQ(signed_ok.exit_code, std::optional<int>(0)) << signed_ok.err;
  // The updater takes the public key and the signature as base64 of the whole files that the tool
  // writes.
  const std::string key = test::base64(read_file(pub));
  const std::string signature = test::base64(read_file(data_.string() + ".minisig"));
  // A default signature (the prehashed form) verifies, and one appended byte makes the same
  // signature fail with kNotVerified.
  EXPECT_TRUE(verify_minisign(read_file(data_), signature, key));
  EXPECT_EQ(verify_minisign(read_file(data_) + "x", signature, key), std::unexpected(std::string(texts::kNotVerified)));

  const auto legacy = dir_.path() / "legacy.minisig";
  // -l makes the legacy signature form, which the updater refuses even though the key and the data
  // are the same.
  ASSERT_EQ(minisign({"-S", "-l", "-s", sec.string(), "-m", data_.string(), "-x", legacy.string()}).exit_code,
            std::optional<int>(0));
  EXPECT_EQ(verify_minisign(read_file(data_), test::base64(read_file(legacy)), key),
            std::unexpected(std::string(texts::kNotVerified)));
}

TEST_F(MinisignCli, TheToolVerifiesWhatTheTestSignerSigns) {
  const test::ReleaseSigner signer;
  const auto pub = dir_.path() / "signer.pub";
  const auto sig = dir_.path() / "release.sig";
  // The test signer writes its key and signature in the tool's file formats, with the same trusted
  // comment form as above.
  std::ofstream(pub) << signer.public_key_file();
  std::ofstream(sig) << signer.signature_file(read_file(data_), "file:release.bin");
  const auto verified = minisign({"-V", "-p", pub.string(), "-m", data_.string(), "-x", sig.string()});
  EXPECT_EQ(verified.exit_code, std::optional<int>(0)) << verified.out << verified.err;
  // Appending to the signed file must make the tool's verification exit non-zero.
  std::ofstream(data_, std::ios::app) << "tampered";
  EXPECT_NE(minisign({"-V", "-p", pub.string(), "-m", data_.string(), "-x", sig.string()}).exit_code,
            std::optional<int>(0));
}

}  // namespace
}  // namespace corvane::updates
