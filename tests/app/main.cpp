// The acceptance tests re-execute this program with chosen arguments and environment
// to see what the process-wide answer makes of them; in that role it only reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/acceptance_config.hpp"
#include "app/paths.hpp"
#include "auth/account_api.hpp"

namespace {

int report_acceptance_answer() {
  using namespace corvane;
  const auto& first = acceptance::acceptance_config();
  // Later changes to the environment must not change the answer.
  ::setenv("CORVANE_ACCEPTANCE_NAMESPACE", "changed", 1);
  ::unsetenv("CORVANE_ACCEPTANCE");
  const auto& second = acceptance::acceptance_config();
  std::cout << "stable=" << (&first == &second) << "\n";
  if (!first) {
    std::cout << "refused=" << first.error() << "\n";
    return 0;
  }
  if (!*first) {
    std::cout << "off\n";
    return 0;
  }
  std::cout << "phase=" << acceptance::phase_name(*acceptance_phase()) << "\n"
            << "data_dir=" << data_dir().string() << "\n"
            << "namespaced=" << acceptance::acceptance_namespaced("intruder") << "\n"
            << "service=" << acceptance::acceptance_service_name("Corvane Broker Connections") << "\n";
  if (auto installed = auth::install_acceptance_account_base(); !installed) {
    std::cout << "account_base_refused=" << installed.error() << "\n";
  } else {
    std::cout << "account_api_base=" << auth::account_api_base() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("CORVANE_TEST_REPORT_ACCEPTANCE") != nullptr) return report_acceptance_answer();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
