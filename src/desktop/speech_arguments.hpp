#pragma once
// The checks of the speak and transcribe arguments, made before any program
// starts, and the transcribe input the program reads.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::speech {

inline constexpr std::size_t kMaxSpeakCharacters = 4000;
inline constexpr std::size_t kMaxPcmBase64Bytes = 2'560'000;
inline constexpr std::size_t kMaxContextualStrings = 80;
inline constexpr std::size_t kMaxContextualCharacters = 120;
inline constexpr std::size_t kMaxPcmBytes = 1'920'000;  // 60 s of 16 kHz mono 16-bit audio

std::expected<void, std::string> check_speak_text(std::string_view text);

// The decoded PCM, or the refusal's sentence.
std::expected<std::string, std::string> read_transcribe_audio(std::string_view pcm_base64,
                                                              const std::vector<std::string>& contextual_strings);

// The PCM in a 44-byte WAV header: RIFF, 16 kHz, mono, 16-bit.
std::string wav_container(std::string_view pcm);

// {"words":[...]}, a line feed, then the Base64 of the WAV, with no line feed after it.
std::string transcribe_program_input(const std::vector<std::string>& words, std::string_view pcm);

}  // namespace corvane::speech
