#pragma once
// The transcribe input: one line of JSON {"words":[...]}, a line feed, then
// the Base64 of a 16 kHz mono 16-bit WAV with the host's 44-byte header.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::speech_program {

inline constexpr std::size_t kFirstLineLimit = 1 << 20;
inline constexpr std::size_t kMaxPcmBytes = 1'920'000;  // 60 s
inline constexpr std::size_t kWavHeaderBytes = 44;
// The Base64 of the longest WAV the host sends: its header and 60 s of audio.
inline constexpr std::size_t kWavBase64Limit = 4 * ((kWavHeaderBytes + kMaxPcmBytes + 2) / 3);
inline constexpr std::size_t kTranscribeInputLimit = kFirstLineLimit + 1 + kWavBase64Limit;

struct TranscribeInput {
  std::vector<std::string> words;
  std::vector<std::int16_t> samples;
};

std::expected<TranscribeInput, std::string> parse_transcribe_input(std::string_view input);

// The PCM of a WAV exactly as the host builds it: 16 kHz mono 16-bit, 1 to
// 1,920,000 bytes, an even count.
std::expected<std::vector<std::int16_t>, std::string> parse_wav(std::string_view wav);

}  // namespace corvane::speech_program
