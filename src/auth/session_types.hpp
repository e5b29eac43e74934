#pragma once
// Account-session values kept in the host state. The sign-in flows fill in the
// content of a pending sign-in.
#include <map>
#include <optional>
#include <string>

namespace corvane::auth {

enum class VerifyStatus { Unchecked, Verified, Unverifiable, Rejected };

struct SessionNoticeValue {
  std::optional<std::string> notice;
  VerifyStatus status = VerifyStatus::Unchecked;
};

// One browser or device sign-in in progress, keyed by its OAuth state text.
struct PendingSignIn {};

using PendingSignIns = std::map<std::string, PendingSignIn>;

}  // namespace corvane::auth
