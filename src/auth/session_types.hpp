#pragma once
// Account-session values kept in the host state.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvane::auth {

enum class VerifyStatus : std::uint8_t { Unchecked = 0, Verified = 1, Unverifiable = 2, Rejected = 3 };

struct SessionNoticeValue {
  std::optional<std::string> notice;
  VerifyStatus status = VerifyStatus::Unchecked;
};

// One browser or device sign-in waiting for its browser, keyed by its OAuth state text.
struct PendingSignIn {
  std::string nonce;
  std::string code_verifier;  // empty for a flow without PKCE
  std::string redirect_uri;
  std::chrono::steady_clock::time_point deadline;  // valid strictly before it
  std::uint64_t attempt_generation = 0;           // set on registration
};

using PendingSignIns = std::map<std::string, PendingSignIn>;

}  // namespace corvane::auth
