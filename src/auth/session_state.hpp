#pragma once
// The account session as the host knows it: the notice of the last
// verification, the sign-out lock read from memory, the markers and the vault,
// and the state the web interface receives. Everything here is local: no
// network. Calls that read the vault or the disk block briefly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "auth/account_state.hpp"
#include "auth/session_types.hpp"
#include "json/page_json.hpp"

namespace corvane::auth {

enum class SignoutLock : std::uint8_t { Clear = 0, Locked = 1, Unknown = 2 };
enum class SessionStatus : std::uint8_t { Verified = 0, Retry = 1, Expired = 2, None = 3 };

std::string_view session_status_text(SessionStatus status);

struct SessionState {
  SessionStatus session = SessionStatus::None;
  bool signout_pending = false;
  std::optional<std::string> notice;
  friend bool operator==(const SessionState&, const SessionState&) = default;
};

// {"session", "signout_pending", "notice"} in that order.
PageJson session_state_json(const SessionState& state);

SessionNoticeValue read_session_notice(HostState& host);
void set_session_notice(HostState& host, VerifyStatus status, std::optional<std::string> notice);

// Locked once anything records an unfinished sign-out, Clear once everything
// was read and nothing found (both cached in the flags), Unknown (never cached)
// when something could not be read.
SignoutLock signout_lock_state(HostState& host);
// The cached part of it: Locked or Clear from the flags, nullopt when finding
// out would read the disk or the keyring.
std::optional<SignoutLock> signout_lock_known(HostState& host);

SessionState session_state(HostState& host);

// {"connected_since", "email", "provider"}, or null when the core session gate
// refuses or no e-mail is stored.
nlohmann::json read_account_summary(const AppHandle& app);

}  // namespace corvane::auth
