/*
 * Splits the transcribe input at its first line feed and parses the JSON word list before it. The
 * part after it is size-checked, Base64-decoded and passed to parse_wav, which accepts only one
 * exact 44-byte header layout and turns the data into signed samples. Each step reports the first
 * problem it finds.
 */
#include "transcribe_input.hpp"

#include <nlohmann/json.hpp>

#include "crypto/base64.hpp"

namespace corvane::speech_program {
namespace {

// Thrown from the parse callback to abandon parsing, and caught apart from the library's
// exceptions so the message can say why.
struct TooDeep {};

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Assembles the value little-endian: the bytes 10 00 00 00 give 16. parse_wav checks the size
  // before any header read.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::expected<std::vector<std::string>, std::string> parse_words(std::string_view line) {
  nlohmann::json document;
  try {
    // {"words":["..."]} is two levels deep; anything deeper is refused while parsing.
    document = nlohmann::json::parse(line, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      // {"words":["x"]} passes this check, while {"words":[["x"]]} is refused.
      if (depth > 2) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected("the word list is nested too deeply");
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("the word list is not JSON");
  }
  // Requires exactly one member, so any member beside "words" is refused.
  if (!document.is_object() || document.size() != 1 || !document.contains("words") || !document["words"].is_array()) {
    return std::unexpected("the first line is not {\"words\":[...]}");
  }
  std::vector<std::string> words;
  for (const auto& entry : document["words"]) {
    if (!entry.is_string()) return std::unexpected("a word is not a string");
    words.push_back(entry.get<std::string>());
  }
  return words;
}

}  // namespace

std::expected<std::vector<std::int16_t>, std::string> parse_wav(std::string_view wav) {
  if (wav.size() < kWavHeaderBytes) return std::unexpected("the audio is shorter than its header");
  const std::size_t pcm_bytes = wav.size() - kWavHeaderBytes;
  // The RIFF size must equal data + 36 and the data size must equal everything after the header,
  // so extra chunks or trailing bytes fail. The value 32000 is 16000 Hz × 2 bytes.
  const bool header_ok = wav.substr(0, 4) == "RIFF" && u32_at(wav, 4) == pcm_bytes + 36 &&
                         wav.substr(8, 8) == "WAVEfmt " && u32_at(wav, 16) == 16 && u16_at(wav, 20) == 1 &&
                         u16_at(wav, 22) == 1 && u32_at(wav, 24) == 16000 && u32_at(wav, 28) == 32000 &&
                         u16_at(wav, 32) == 2 && u16_at(wav, 34) == 16 && wav.substr(36, 4) == "data" &&
                         u32_at(wav, 40) == pcm_bytes;
  if (!header_ok) return std::unexpected("the audio header is not 16 kHz mono 16-bit PCM");
  // 1,920,000 bytes is 60 s at 32000 bytes a second; an odd count would leave half a sample.
  if (pcm_bytes == 0 || pcm_bytes > kMaxPcmBytes || pcm_bytes % 2 != 0) {
    return std::unexpected("the audio length is outside its limits");
  }
  std::vector<std::int16_t> samples(pcm_bytes / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Reading as unsigned and then casting keeps the two's-complement bits, so FF FF becomes -1.
    samples[i] = static_cast<std::int16_t>(u16_at(wav, kWavHeaderBytes + 2 * i));
  }
  return samples;
}

std::expected<TranscribeInput, std::string> parse_transcribe_input(std::string_view input) {
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos || line_end > kFirstLineLimit) {
    return std::unexpected("the word list line is missing or too long");
  }
  auto words = parse_words(input.substr(0, line_end));
  if (!words) return std::unexpected(words.error());
  const std::string_view encoded = input.substr(line_end + 1);
  // Checked before decoding, so oversized Base64 is never decoded. The limit of 2,560,060
  // characters is the padded Base64 length of a 44-byte header plus 1,920,000 bytes.
  if (encoded.size() > kWavBase64Limit) return std::unexpected("the audio exceeds its limit");
  const auto wav = crypto::base64_decode(encoded);
  if (!wav) return std::unexpected("the audio is not Base64");
  auto samples = parse_wav(*wav);
  if (!samples) return std::unexpected(samples.error());
  return TranscribeInput{std::move(*words), std::move(*samples)};
}

}  // namespace corvane::speech_program
