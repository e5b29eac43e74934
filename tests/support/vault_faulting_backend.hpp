#pragma once
// Wraps a vault backend and numbers its store calls (get, set, delete) from 0,
// so a test can act at exactly one of them: kill the process before or after
// it, fail it, lock the store first, or pause until the test lets it go on.
// Compiled into test programs only.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/vault_backend.hpp"

namespace corvane::test {

enum class FaultMode { None, KillBefore, KillAfter, Fail, LockBefore, PauseBefore };

// "none", "kill-before", "kill-after", "fail", "lock-before", "pause-before".
std::optional<FaultMode> fault_mode_from_name(std::string_view name);

struct FaultRule {
  std::size_t call;
  FaultMode mode;
  bool from_then_on = false;  // every call from `call` on, not only that one
};

struct TracedCall {
  std::size_t n;
  std::string op;  // "get", "set" or "delete"
  std::string key;
  friend bool operator==(const TracedCall&, const TracedCall&) = default;
};

class FaultingBackend final : public secrets::VaultBackend {
 public:
  struct Options {
    std::vector<FaultRule> rules;
    std::function<void()> lock_store;  // for lock-before
    int pause_signal_fd = -1;          // pause-before writes one byte here ...
    int pause_resume_fd = -1;          // ... and waits for one byte here
    std::optional<std::filesystem::path> trace_file;  // one JSON line per call
  };

  FaultingBackend(std::shared_ptr<secrets::VaultBackend> inner, Options options);

  std::expected<std::optional<std::string>, secrets::VaultError> get(const secrets::CredentialAddress& address) override;
  std::expected<void, secrets::VaultError> set(const secrets::CredentialAddress& address,
                                               std::string_view value) override;
  std::expected<void, secrets::VaultError> remove(const secrets::CredentialAddress& address) override;
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list() override;
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list_service(
      std::string_view service) override;
  std::expected<void, secrets::VaultError> remove_target(std::string_view target) override;

  std::vector<TracedCall> trace() const;

 private:
  // Numbers the call, records it, and applies the rule for it; answers the
  // mode that still matters once the call has run (kill-after), or Fail.
  FaultMode before_call(std::string_view op, const secrets::CredentialAddress& address);
  void after_call(FaultMode mode);

  std::shared_ptr<secrets::VaultBackend> inner_;
  Options options_;
  std::atomic<std::size_t> next_call_{0};
  mutable std::mutex trace_mutex_;
  std::vector<TracedCall> trace_;
};

// Parses a trace file written by FaultingBackend.
std::vector<TracedCall> read_trace_file(const std::filesystem::path& file);

}  // namespace corvane::test
