// Broker records in the real keyring: the items the host writes as another
// program (secret-tool) lists them, and replacement on a second save.
#include <gtest/gtest.h>

#include <cstdio>

#include "brokers/broker_records.hpp"
#include "crypto/sha256.hpp"
#include "support/keyring_fixture.hpp"
#include "support/keyring_raw.hpp"

namespace corvane::brokers {
namespace {

// The service attribute every broker record is stored under; both the external listing and the raw
// count filter on it.
const std::string kService = "Corvane Broker Connections";

// Runs a shell command and returns all it writes to standard output, read in 4096-byte chunks; a
// failed popen yields an empty string, so later finds fail with the empty listing shown.
std::string run_and_read(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

TEST(BrokerRecordsInTheKeyring, SecretToolListsTheCleanupRecordOnce) {
  // Starts from an empty private keyring, so the count below sees only this test's items.
  test::PrivateKeyring::current().reset();
  ASSERT_TRUE(save_zerodha_cleanup_record("K", "T"));
  // The same key and token saved twice must still leave one item.
  ASSERT_TRUE(save_zerodha_cleanup_record("K", "T"));
  // The item name is derived from a SHA-256 hex digest of "K:T", so the same pair always maps to
  // the same name.
  const auto name = "pending-revocation-" + crypto::sha256_hex("K:T");
  const auto listed = run_and_read("secret-tool search --all service '" + kService + "' 2>&1");
  EXPECT_NE(listed.find("attribute.user = " + name + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("attribute.target = " + name + "." + kService + "\n"), std::string::npos) << listed;
  // The secret is the record's compact JSON with keys in name order, credentials nested under
  // their own object.
  EXPECT_NE(listed.find("secret = " R"({"broker_id":"zerodha","cleanup_only":true,"credentials":{"access_token":"T","api_key":"K"}})"),
            std::string::npos)
      << listed;

  // Counts every raw item carrying this service; one item means the second save replaced the
  // first.
  std::size_t items = 0;
  for (const auto& item : test::raw_list_items()) {
    const auto service = item.attributes.find("service");
    if (service != item.attributes.end() && service->second == kService) ++items;
  }
  EXPECT_EQ(items, 1u) << "a second save replaces the first";
  EXPECT_EQ(test::raw_lookup(kService, name),
            R"({"broker_id":"zerodha","cleanup_only":true,"credentials":{"access_token":"T","api_key":"K"}})");
}

TEST(BrokerRecordsInTheKeyring, ALockedKeyringRefusesTheSave) {
  test::PrivateKeyring::current().reset();
  // With the default collection locked, the save must fail with its fixed message rather than
  // prompting or writing elsewhere.
  test::PrivateKeyring::current().lock_default_collection();
  EXPECT_EQ(save_zerodha_cleanup_record("K", "T").error(), "The broker cleanup record could not be saved.");
  // Resetting again leaves the keyring unlocked for whatever test runs next.
  test::PrivateKeyring::current().reset();
}

}  // namespace
}  // namespace corvane::brokers
