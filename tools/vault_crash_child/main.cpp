// vault_crash_child <scenario> <mode> <n> [--trace=FILE] [--pause-fds=W,R]
//
// Runs one scenario against the real keyring through a FaultingBackend that
// acts (kill-before, kill-after, fail, lock-before, pause-before) at store
// call n, prints the answer text and exits 0. "--acceptance=PHASE" is read by the
// acceptance configuration itself; any other argument is refused.
//   multi    the seven-key transaction of the crash-safety test
//   recover  vault_read_locked("app/AUTH_EMAIL"), which runs recovery first
//   read     the raw vault_get("app/AUTH_EMAIL"), without recovery
//   write    vault_set_transactional("llm/LLM_MODEL", "model-child"), then
//            the broker service name
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "support/keyring_raw.hpp"
#include "support/vault_crash_scenario.hpp"
#include "support/vault_faulting_backend.hpp"

namespace {

using namespace corvane;

std::string answer_of(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }

std::string answer_of(const std::expected<std::optional<std::string>, std::string>& result) {
  if (!result) return result.error();
  return result->value_or("absent");
}

std::string run_scenario(std::string_view scenario) {
  if (scenario == "multi") {
    return answer_of(secrets::vault_transaction([](secrets::SecretStore& staged) -> std::expected<void, std::string> {
      test::stage_multi(staged);
      return {};
    }));
  }
  if (scenario == "recover") return answer_of(secrets::vault_get_locked("app/AUTH_EMAIL"));
  if (scenario == "read") return answer_of(secrets::vault_get("app/AUTH_EMAIL"));
  if (scenario == "write") {
    const std::string saved = answer_of(secrets::vault_set_transactional("llm/LLM_MODEL", "model-child"));
    auto broker = secrets::broker_vault_service();
    return saved + "\n" + (broker ? *broker : broker.error());
  }
  return "unknown scenario";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: vault_crash_child <scenario> <mode> <n> [--trace=FILE] [--pause-fds=W,R] [--acceptance=PHASE]\n";
    return 2;
  }
  const auto mode = test::fault_mode_from_name(argv[2]);
  if (!mode) {
    std::cerr << "unknown mode\n";
    return 2;
  }
  test::FaultingBackend::Options options;
  options.rules.push_back({static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10)), *mode});
  options.lock_store = [] { test::lock_default_keyring_collection(); };
  for (int i = 4; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--trace=")) {
      options.trace_file = std::string(arg.substr(8));
    } else if (arg.starts_with("--pause-fds=") && arg.find(',') != std::string_view::npos) {
      const std::string fds(arg.substr(12));
      options.pause_signal_fd = std::atoi(fds.c_str());
      options.pause_resume_fd = std::atoi(fds.c_str() + fds.find(',') + 1);
    } else if (!arg.starts_with("--acceptance=")) {
      std::cerr << "vault_crash_child: unknown argument " << arg << "\n";
      return 2;
    }
  }
  secrets::replace_vault_backend(std::make_shared<test::FaultingBackend>(secrets::make_keyring_backend(), options));
  std::cout << run_scenario(argv[1]) << std::endl;
  return 0;
}
