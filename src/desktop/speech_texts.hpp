/*
 * Fixed sentences for local speech outcomes, held as inline constexpr string views, so every file
 * that includes this header shares one definition and no string is built at run time.
 */
#pragma once
// The sentences local speech answers with.
#include <string_view>

namespace corvane::speech {

// Each sentence ends with a full stop and can be shown to the user as it stands.
inline constexpr std::string_view kTextTooLong = "Speech output exceeds the local speech limit.";
inline constexpr std::string_view kInputTooLarge = "Local speech input exceeds its limit.";
inline constexpr std::string_view kAudioUnreadable = "Local speech audio is unreadable.";
inline constexpr std::string_view kAudioOrVocabularyInvalid = "Local speech audio or vocabulary is invalid.";
inline constexpr std::string_view kVoiceSessionRetired = "Voice session retired.";
inline constexpr std::string_view kAlreadyActive = "Speech is already active. Stop it first.";
inline constexpr std::string_view kRequestStopped = "Speech request was stopped.";
inline constexpr std::string_view kInvalidIdentity = "Invalid speech request identity.";
// Describes a stop that is still under way, unlike kRequestStopped and kStopped, which report one
// that has already happened.
inline constexpr std::string_view kStillStopping = "Local speech is still stopping.";
inline constexpr std::string_view kNotLocated = "Local speech could not be located.";
inline constexpr std::string_view kNoLifetimeGuard = "Local speech could not create its lifetime guard.";
inline constexpr std::string_view kCouldNotStart = "Local speech could not start.";
inline constexpr std::string_view kGuardNotAttached = "Local speech could not attach its lifetime guard.";
// The pipes exist before the program starts, so these two cannot occur here.
inline constexpr std::string_view kInputUnavailable = "Speech input unavailable.";
inline constexpr std::string_view kOutputUnavailable = "Speech output unavailable.";
inline constexpr std::string_view kInputFailed = "Speech input failed.";
inline constexpr std::string_view kOutputFailed = "Speech output failed.";
inline constexpr std::string_view kOutputExceeded = "Speech output exceeded its limit.";
inline constexpr std::string_view kDidNotFinish = "Speech process did not finish.";
// One literal split over two source lines; it points the user at the system audio devices and
// speech language packs.
inline constexpr std::string_view kUnavailable =
    "Local speech is unavailable. Check the system audio devices and installed speech language packs.";
inline constexpr std::string_view kUnreadableText = "Speech returned unreadable text.";
// kStopped and kTimedOut are two separate end states, so the two outcomes can be told apart.
inline constexpr std::string_view kStopped = "Speech stopped.";
inline constexpr std::string_view kTimedOut = "Speech timed out.";

}  // namespace corvane::speech
