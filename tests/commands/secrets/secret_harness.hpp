#pragma once
// The settings commands as the page calls them: the account harness's app in
// the private keyring, signed in, with a core stub that a test makes ready.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/account_harness.hpp"
#include "core_stub.hpp"
#include "secrets/transaction.hpp"

namespace corvane::test {

inline std::optional<std::string> stored(std::string_view key) {
  auto value = secrets::vault_get_locked(key);
  if (!value) throw std::runtime_error(value.error());
  return *value;
}

inline void put(std::string_view key, std::string_view value) {
  auto set = secrets::vault_set_transactional(key, value);
  if (!set) throw std::runtime_error(set.error());
}

inline std::string audit_text() { return read_file(logs_dir() / "audit.log"); }

class SecretTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    std::error_code ignored;
    std::filesystem::remove(logs_dir() / "audit.log", ignored);
    std::filesystem::remove(data_dir() / ".env", ignored);
    seed_session("session-token-for-tests");
    app = std::make_unique<AccountApp>(stub.base());
  }
  void TearDown() override { app.reset(); }

  // The core stub becomes the ready, hydrated core.
  void make_core_ready() {
    app->host().hydrated.store(true);
    auto connection = core.connection();
    app->state().core->current_connection.with([&](auto& slot) { slot = connection; });
  }

  commands::CommandOutcome call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return app->call(name, args.dump());
  }

  std::size_t changed_events() const { return app->events("secrets://changed").size(); }

  std::unique_ptr<AccountApp> app;
  CoreStub core;
};

}  // namespace corvane::test
