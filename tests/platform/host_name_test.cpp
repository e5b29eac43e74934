#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/host_name.hpp"

namespace corvane::core {
namespace {

// The third source really runs `hostname` and reads what it printed.
TEST(HostNameCommand, ReadsTheOutputOfTheHostnameProgram) {
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name), 0);
  const auto output = system_host_name_sources().hostname_command();
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, std::string(name) + "\n");
  EXPECT_EQ(resolve_host_name({nullptr, nullptr, system_host_name_sources().hostname_command}), std::string(name));
}

}  // namespace
}  // namespace corvane::core
