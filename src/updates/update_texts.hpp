/*
 * Holds each fixed message of the self-update as an inline constexpr string_view, so every file
 * that includes the header shares one definition of each text. The constants fall into three runs:
 * refusals about the channel, key, receipt, signature or version of an offer; two texts about an
 * offer that changed or can no longer be cancelled; and failures while fetching, checking and
 * installing the package.
 */
#pragma once
// The self-update's user-facing texts, shared by the check, the install and their tests.
#include <string_view>

namespace corvane::updates::texts {

// Each text ends in a full stop except kPackageManagerRefused, which ends in a colon and a space
// so that a reason can follow it.
inline constexpr std::string_view kNoChannel = "This development or unsupported package has no automatic update channel.";
inline constexpr std::string_view kUnreachable = "The update service could not be reached.";
inline constexpr std::string_view kNoKey = "This app has no update verification key.";
inline constexpr std::string_view kNoReceipt = "The update has no signed acceptance receipt.";
inline constexpr std::string_view kNoReceiptSignature = "The update acceptance receipt has no signature.";
inline constexpr std::string_view kInvalidSignature = "Invalid update signature.";
inline constexpr std::string_view kInvalidEncoding = "Invalid update signature encoding.";
inline constexpr std::string_view kInvalidKey = "Invalid update verification key.";
// kInvalidSignature, kInvalidEncoding and kInvalidKey name inputs that are malformed, while this
// text names a signature that is well formed but failed the check.
inline constexpr std::string_view kNotVerified = "The update signature did not verify.";
inline constexpr std::string_view kInvalidReceipt = "Invalid update acceptance receipt.";
inline constexpr std::string_view kNotAccepted = "The update has not passed the required release acceptance.";
inline constexpr std::string_view kReceiptMismatch = "The update receipt belongs to another version, platform or package.";
inline constexpr std::string_view kUrlMismatch = "The update URL does not match its signed artifact receipt.";
inline constexpr std::string_view kInvalidVersion = "Invalid update version.";
inline constexpr std::string_view kInvalidInstalledVersion = "Invalid installed version.";
inline constexpr std::string_view kInvalidInstalledBuild = "Invalid installed build.";

inline constexpr std::string_view kOfferChanged = "This update offer changed.";
inline constexpr std::string_view kNotCancellable = "The update is no longer in a cancellable download phase.";

// Repeats kOfferChanged word for word and adds an instruction. The two are separate constants, so
// editing one text leaves the other as it is.
inline constexpr std::string_view kOfferChangedCheckAgain = "This update offer changed. Check for updates again.";
inline constexpr std::string_view kNotAvailable = "This update is not available for installation.";
inline constexpr std::string_view kOfferGone = "This update offer is no longer available.";
inline constexpr std::string_view kCannotStartDownload = "Cannot start the update download.";
inline constexpr std::string_view kDownloadNotStarted = "The update download could not start.";
inline constexpr std::string_view kNoArtifact = "The update server did not return the artifact.";
// kLengthDiffers covers a mismatch in either direction, while kTooLong covers only an excess over
// the signed length.
inline constexpr std::string_view kLengthDiffers = "The update length differs from its signed receipt.";
inline constexpr std::string_view kTooLong = "The update exceeds its signed length.";
inline constexpr std::string_view kInterrupted = "The update download was interrupted.";
inline constexpr std::string_view kBytesMismatch = "The update bytes do not match the signed acceptance receipt.";
inline constexpr std::string_view kWrongFormat = "The signed update has the wrong package format for this installation.";
inline constexpr std::string_view kInstallerFailed = "The installer could not finish.";
inline constexpr std::string_view kInstallerTaskFailed = "The installer task failed.";
// Followed by the package manager's reason.
inline constexpr std::string_view kPackageManagerRefused = "The package manager refused the update: ";

}  // namespace corvane::updates::texts
