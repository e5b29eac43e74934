/*
 * Holds the account code's user-facing messages. Texts that splice in kStoreName are inline const
 * std::string objects built at dynamic initialisation; the rest are constexpr views. Being inline,
 * each text is one object shared by every translation unit that includes this header.
 */
#pragma once
// The account code's user-facing sentences. The credential store is named by
// one word throughout, so every text that mentions it says the same thing.
#include <string>
#include <string_view>

#include "app/cleanup_marker_presence.hpp"

namespace corvane::auth {

inline constexpr std::string_view kStoreName = "system keyring";

inline const std::string kLockedNotice = "Sign out is incomplete. Account access is locked; retry to revoke the server "
                                         "session and remove its " + std::string(kStoreName) + " item.";
inline const std::string kUnverifiableNotice = "The saved account session could not be verified. Retry when the account "
                                               "server and " + std::string(kStoreName) + " are available.";
inline constexpr std::string_view kExpiredNotice = "Your saved session expired or was revoked. Sign in again.";
inline const std::string kStuckInvalidNotice = "The saved session is invalid, but its " + std::string(kStoreName) +
                                               " item could not be removed. Retry sign out.";

// post_json_blocking returns this text both when no status arrived and when it refuses plain http
// to another host.
inline constexpr std::string_view kUnreachableText = "The account server could not be reached.";
inline constexpr std::string_view kUnreadableResponseText = "The account server returned an unreadable response.";
inline constexpr std::string_view kAccountCheckStoppedText = "The account check stopped unexpectedly.";

// Both marker aliases point at the cleanup-marker presence texts, so either path shows the same
// sentence.
inline constexpr std::string_view kMarkerUnreadableText = kCleanupMarkerUnreadableText;
inline constexpr std::string_view kMarkerNotRegularText = kCleanupMarkerNotRegularText;
inline constexpr std::string_view kMarkerWriteFailedText = "Cannot save account cleanup intent.";
inline constexpr std::string_view kMarkerRemoveFailedText = "Cannot remove account cleanup marker; retry sign out.";
inline constexpr std::string_view kCleanupTokenLostText =
    "An issued session could not be saved or revoked. Its cleanup token is unavailable; account access remains locked.";

inline constexpr std::string_view kAttemptStaleText = "This sign-in was cancelled or superseded. Try again.";
inline constexpr std::string_view kSignInCancelledText = "Sign-in cancelled.";
inline const std::string kSaveRevokedText = "Couldn't save the account session to the " + std::string(kStoreName) +
                                            ". The new server session was revoked.";
inline constexpr std::string_view kSaveLockedText =
    "Couldn't save or revoke the new account session. Account access is locked. Retry sign out before quitting.";
// A prefix that ends in ": " and has the task's failure text appended after it.
inline constexpr std::string_view kPersistTaskFailedPrefix = "session persistence task failed: ";

inline constexpr std::string_view kUnknownAccountRequestText = "Unknown account request.";
inline constexpr std::string_view kAppleNotConfiguredText = "Apple sign-in is not configured in this build.";
inline constexpr std::string_view kAppleNativeText = "Sign in with Apple is available on macOS only.";
inline constexpr std::string_view kSignInRejectedText = "Sign-in was rejected. Try again.";
// A prefix with the reason appended after it, like the persistence prefix above.
inline constexpr std::string_view kCallbackInvalidPrefix = "The sign-in callback was not valid: ";

// "The account server returned HTTP {}."
inline std::string http_status_text(unsigned status) {
  // For example, 503 gives "The account server returned HTTP 503."
  return "The account server returned HTTP " + std::to_string(status) + ".";
}

}  // namespace corvane::auth
