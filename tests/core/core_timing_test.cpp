// The runtime timing contract compiled into the program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/core_timing.hpp"

namespace corvane {
namespace {

// One contract text per row; a null contract stands for the compiled-in one.
struct DeadlineCase {
  const char* name;
  const char* contract;
  const char* error;  // nullptr: the value 10 is read
};

TEST(RuntimeTimingContract, ReadsTheLinuxDeadlineAndRefusesValuesOutsideOneToSixty) {
  // Zero, 61, a negative, a fraction, a string or a missing linux key all give the same range
  // error. Only text that is not JSON gives the compiled-contract error.
  const DeadlineCase cases[] = {
      {"built in", nullptr, nullptr},
      {"zero", R"({"handshake_seconds":{"linux":0}})", "supported platform runtime deadline"},
      {"sixty one", R"({"handshake_seconds":{"linux":61}})", "supported platform runtime deadline"},
      {"negative", R"({"handshake_seconds":{"linux":-5}})", "supported platform runtime deadline"},
      {"fraction", R"({"handshake_seconds":{"linux":2.5}})", "supported platform runtime deadline"},
      {"text", R"({"handshake_seconds":{"linux":"10"}})", "supported platform runtime deadline"},
      {"other platform only", R"({"handshake_seconds":{"windows":10}})", "supported platform runtime deadline"},
      {"not json", R"({"handshake_seconds":)", "compiled runtime timing contract"},
  };
  for (const auto& c : cases) {
    // With no contract given, the compiled-in contract is read, and its linux handshake deadline
    // is 10.
    auto contract = c.contract ? std::string_view(c.contract) : core::runtime_timing_contract();
    auto seconds = core::read_runtime_deadline(contract, "linux", "handshake_seconds");
    if (c.error == nullptr) {
      EXPECT_EQ(seconds, 10u) << c.name;
    } else {
      ASSERT_FALSE(seconds) << c.name;
      EXPECT_EQ(seconds.error(), c.error) << c.name;
    }
  }
  // The bounds 1 and 60 themselves are accepted, so the range is inclusive at both ends.
  EXPECT_EQ(core::read_runtime_deadline(R"({"handshake_seconds":{"linux":1}})", "linux", "handshake_seconds"), 1u);
  EXPECT_EQ(core::read_runtime_deadline(R"({"handshake_seconds":{"linux":60}})", "linux", "handshake_seconds"), 60u);
  // runtime_deadline_secs reads the compiled contract directly, with no platform argument here.
  EXPECT_EQ(core::runtime_deadline_secs("ready_seconds"), 30u);
}

}  // namespace
}  // namespace corvane
