/*
 * Checks a write-once cell for the data logs directory. It starts empty and accepts only the first
 * recording. Afterwards it answers the recorded logs path, and that path's parent as the data
 * directory.
 */
#include "app/audit_dir.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AuditDirectoryCell, IsWriteOnceAndAnswersTheDataDirectoryAsItsParent) {
  EXPECT_EQ(audit_log_dir(), std::nullopt);
  EXPECT_EQ(recorded_data_dir(), std::nullopt);

  EXPECT_TRUE(record_data_logs_dir("/home/u/.local/share/Corvane/logs"));
  // The second recording is refused and leaves the first in place, as the following checks show.
  EXPECT_FALSE(record_data_logs_dir("/elsewhere/logs"));

  EXPECT_EQ(audit_log_dir(), std::filesystem::path("/home/u/.local/share/Corvane/logs"));
  EXPECT_EQ(recorded_data_dir(), std::filesystem::path("/home/u/.local/share/Corvane"));
}

}  // namespace
}  // namespace corvane
