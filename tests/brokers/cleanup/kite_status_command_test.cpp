// The kite_status command as the web interface calls it: the session gate, a
// stored session read from the real keyring, and a pending Zerodha cleanup
// (marker in the data directory) reported instead of the stored session.
#include <fstream>

#include "brokers/kite_session_clock.hpp"
#include "cleanup_harness.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

class KiteStatusCommand : public BrokerCleanupTest {
 protected:
  static void store_fresh_session() {
    store_key("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "T");
    store_key("portfolio/PORTFOLIO_KITE_API_KEY", "K");
    store_key("portfolio/ZERODHA_KITE_ISSUED_AT", std::to_string(brokers::kite_wall_clock_seconds()));
    store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", "AB1234");
  }

  // The answer with "expires_display" checked against the clock and removed.
  static json without_display(const commands::CommandOutcome& outcome, std::int64_t before) {
    EXPECT_TRUE(outcome.has_value()) << shown(outcome);
    if (!outcome) return nullptr;
    json answer = *outcome;
    const auto display = answer.value("expires_display", std::string());
    const auto after = brokers::kite_wall_clock_seconds();
    EXPECT_TRUE(display == brokers::kite_expiry_display(before) || display == brokers::kite_expiry_display(after))
        << display;
    answer.erase("expires_display");
    return answer;
  }
};

TEST_F(KiteStatusCommand, SignedOutIsRefusedByTheSessionGate) {
  CleanupApp app;
  store_fresh_session();
  EXPECT_EQ(shown(app.call("kite_status")), R"(error "Sign in before using the research core.")");
}

TEST_F(KiteStatusCommand, AStoredSessionIsConnectedAndAPendingCleanupHidesIt) {
  CleanupApp app;
  app.sign_in();
  const auto before = brokers::kite_wall_clock_seconds();
  EXPECT_EQ(without_display(app.call("kite_status"), before),
            (json{{"connected", false}, {"fresh", false}, {"cleanup_pending", false}, {"pinned", false}}));

  store_fresh_session();
  EXPECT_EQ(without_display(app.call("kite_status"), before),
            (json{{"connected", true}, {"fresh", true}, {"cleanup_pending", false}, {"pinned", true}}));

  std::ofstream(zerodha_marker()) << "account-cleanup-pending-v1\n";
  EXPECT_EQ(without_display(app.call("kite_status"), before),
            (json{{"connected", false}, {"fresh", false}, {"cleanup_pending", true}, {"pinned", true}}));
  std::filesystem::remove(zerodha_marker());

  store_key("app/AUTH_ZERODHA_RETIRE_PENDING", "1");
  EXPECT_EQ(without_display(app.call("kite_status"), before),
            (json{{"connected", false}, {"fresh", false}, {"cleanup_pending", true}, {"pinned", true}}));
}

}  // namespace
}  // namespace corvane::test
