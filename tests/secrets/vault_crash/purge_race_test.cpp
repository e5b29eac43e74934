// A purge started while another process is inside a transaction waits for it
// on the vault's file lock, as long as it runs, so no applied change can outlive
// the purge.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "crash_harness.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

using PurgeRace = CrashHarness;

TEST_F(PurgeRace, PurgeWaitsForARunningTransaction) {
  Pipe paused;   // the child says it holds the vault
  Pipe resume;   // the test lets it go on
  ProgramOptions options;
  options.inherit_fds = {paused.write_end, resume.read_end};
  auto transaction = start_program({(bin_dir() / "vault_crash_child").string(), "multi", "pause-before", "10",
                                    "--pause-fds=" + std::to_string(paused.write_end) + "," +
                                        std::to_string(resume.read_end)},
                                   options);
  paused.close_write();
  resume.close_read();
  char byte = 0;
  ASSERT_EQ(read(paused.read_end, &byte, 1), 1) << "the transaction never reached its second apply";

  auto purge = start_program({(bin_dir() / "corvane").string(), "--purge-user-data"});
  // However long the transaction runs, the purge waits for it: it never gives up as busy.
  std::this_thread::sleep_for(std::chrono::seconds(12));
  EXPECT_TRUE(purge.running()) << "the purge did not wait for the vault";

  ASSERT_EQ(write(resume.write_end, "r", 1), 1);
  const auto transaction_done = transaction.finish();
  EXPECT_EQ(answer(transaction_done), "ok");
  const auto purge_done = purge.finish();
  EXPECT_EQ(purge_done.exit_code, 0);
  EXPECT_EQ(purge_done.out + purge_done.err, "");

  std::vector<RawItem> left;
  for (const auto& item : expected_items({}, std::nullopt)) {
    const auto service = item.attributes.find("service");
    const bool purged = service != item.attributes.end() &&
                        (service->second == "Corvane" || service->second == "Corvane Broker Connections");
    if (!purged) left.push_back(item);
  }
  EXPECT_EQ(left.size(), 2u);  // the acceptance item and the foreign one
  EXPECT_EQ(raw_list_items(), left);
}

}  // namespace
}  // namespace corvane::test
