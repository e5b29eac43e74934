/*
 * Wraps another vault backend so that each get, set and delete call receives a number counting up
 * from 0. Each such call is recorded in memory, optionally appended to a trace file, and can be
 * faulted by rule: killed before or after the inner call, failed without reaching it, preceded by
 * a store lock, or paused on a pipe until the test answers. Listing and target removal pass
 * straight through, uncounted. read_trace_file turns a trace file back into calls.
 */
#include "support/vault_faulting_backend.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>

namespace corvane::test {
namespace {

// Retries on EINTR and continues after partial writes; any other error or a zero-byte write ends
// it silently.
void write_all(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void append_trace_line(const std::filesystem::path& file, const TracedCall& call) {
  // Opening and closing the file per call with O_APPEND puts each line at the end, and the line
  // reaches the file before any SIGKILL that follows.
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, nlohmann::json{{"n", call.n}, {"op", call.op}, {"key", call.key}}.dump() + "\n");
  close(fd);
}

}  // namespace

std::optional<FaultMode> fault_mode_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, FaultMode> kNames[] = {
      {"none", FaultMode::None},         {"kill-before", FaultMode::KillBefore},
      {"kill-after", FaultMode::KillAfter}, {"fail", FaultMode::Fail},
      {"lock-before", FaultMode::LockBefore}, {"pause-before", FaultMode::PauseBefore},
  };
  for (const auto& [text, mode] : kNames) {
    if (text == name) return mode;
  }
  return std::nullopt;
}

FaultingBackend::FaultingBackend(std::shared_ptr<secrets::VaultBackend> inner, Options options)
    : inner_(std::move(inner)), options_(std::move(options)) {}

FaultMode FaultingBackend::before_call(std::string_view op, const secrets::CredentialAddress& address) {
  // The atomic post-increment gives each call its own number, starting at 0, even when several
  // threads make calls.
  const std::size_t n = next_call_++;
  TracedCall call{n, std::string(op), address.key};
  {
    std::lock_guard lock(trace_mutex_);
    trace_.push_back(call);
  }
  if (options_.trace_file) append_trace_line(*options_.trace_file, call);

  FaultMode mode = FaultMode::None;
  // Later matching rules win. With {2, Fail, from_then_on} followed by {4, None}, call 4 runs
  // normally, while calls 2, 3 and 5 onward fail.
  for (const auto& rule : options_.rules) {
    if (rule.call == n || (rule.from_then_on && n >= rule.call)) mode = rule.mode;
  }
  switch (mode) {
    case FaultMode::KillBefore:
      // SIGKILL cannot be caught, so the inner call never runs.
      raise(SIGKILL);
      break;
    case FaultMode::LockBefore:
      if (options_.lock_store) options_.lock_store();
      break;
    case FaultMode::PauseBefore: {
      write_all(options_.pause_signal_fd, "p");
      char byte = 0;
      // Blocks until one byte, end of file, or an error other than EINTR arrives on the resume
      // descriptor.
      while (read(options_.pause_resume_fd, &byte, 1) < 0 && errno == EINTR) {
      }
      break;
    }
    default:
      break;
  }
  return mode;
}

void FaultingBackend::after_call(FaultMode mode) {
  if (mode == FaultMode::KillAfter) raise(SIGKILL);
}

std::expected<std::optional<std::string>, secrets::VaultError> FaultingBackend::get(
    const secrets::CredentialAddress& address) {
  const FaultMode mode = before_call("get", address);
  // A failed call is still numbered and traced, but the inner store is not touched.
  if (mode == FaultMode::Fail) return std::unexpected(secrets::VaultError::unavailable("injected failure"));
  auto result = inner_->get(address);
  // With KillAfter the inner call has finished, so its change is in the store but the caller never
  // sees the result.
  after_call(mode);
  return result;
}

std::expected<void, secrets::VaultError> FaultingBackend::set(const secrets::CredentialAddress& address,
                                                              std::string_view value) {
  const FaultMode mode = before_call("set", address);
  if (mode == FaultMode::Fail) return std::unexpected(secrets::VaultError::unavailable("injected failure"));
  auto result = inner_->set(address, value);
  after_call(mode);
  return result;
}

std::expected<void, secrets::VaultError> FaultingBackend::remove(const secrets::CredentialAddress& address) {
  const FaultMode mode = before_call("delete", address);
  if (mode == FaultMode::Fail) return std::unexpected(secrets::VaultError::unavailable("injected failure"));
  auto result = inner_->remove(address);
  after_call(mode);
  return result;
}

std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> FaultingBackend::list() {
  return inner_->list();
}

std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> FaultingBackend::list_service(
    std::string_view service) {
  return inner_->list_service(service);
}

std::expected<void, secrets::VaultError> FaultingBackend::remove_target(std::string_view target) {
  return inner_->remove_target(target);
}

std::vector<TracedCall> FaultingBackend::trace() const {
  std::lock_guard lock(trace_mutex_);
  return trace_;
}

std::vector<TracedCall> read_trace_file(const std::filesystem::path& file) {
  std::vector<TracedCall> calls;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // A malformed line or a missing field throws, since parse and at are used in their throwing
    // forms.
    auto json = nlohmann::json::parse(line);
    calls.push_back({json.at("n").get<std::size_t>(), json.at("op").get<std::string>(),
                     json.at("key").get<std::string>()});
  }
  return calls;
}

}  // namespace corvane::test
