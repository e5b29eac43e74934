/*
 * Checks speak and transcribe arguments against limits, counting text in Unicode scalars and audio
 * in bytes, and decodes the Base64 PCM. It also builds the transcribe program's input: a JSON line
 * of words, then the Base64 of a WAV around the PCM. The WAV header is written field by field in
 * little-endian order.
 */
#include "desktop/speech_arguments.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

#include "crypto/base64.hpp"
#include "desktop/speech_texts.hpp"
#include "text/utf8.hpp"

namespace corvane::speech {
namespace {

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  // Counts scalars by stepping ahead by each decoded sequence's length.
  for (std::size_t pos = 0; pos < text.size(); pos += text::decode_utf8_at(text, pos).length) ++count;
  return count;
}

bool valid_contextual_string(std::string_view entry) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < entry.size();) {
    const auto scalar = text::decode_utf8_at(entry, pos);
    // Rejects C0 controls below 0x20 and DEL plus the C1 range 0x7F to 0x9F. An empty entry
    // passes.
    if (scalar.value < 0x20 || (scalar.value >= 0x7F && scalar.value <= 0x9F)) return false;
    if (++count > kMaxContextualCharacters) return false;
    pos += scalar.length;
  }
  return true;
}

void put_u32(std::string& out, std::uint32_t value) {
  // Least significant byte first.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::expected<void, std::string> check_speak_text(std::string_view text) {
  if (scalar_count(text) > kMaxSpeakCharacters) return std::unexpected(std::string(kTextTooLong));
  return {};
}

std::expected<std::string, std::string> read_transcribe_audio(std::string_view pcm_base64,
                                                              const std::vector<std::string>& contextual_strings) {
  // Sizes are checked before decoding, which bounds the decoding work. 1,920,000 PCM bytes encode
  // to 2,560,000 Base64 characters.
  if (pcm_base64.size() > kMaxPcmBase64Bytes || contextual_strings.size() > kMaxContextualStrings) {
    return std::unexpected(std::string(kInputTooLarge));
  }
  auto pcm = crypto::base64_decode(pcm_base64);
  if (!pcm) return std::unexpected(std::string(kAudioUnreadable));
  // Each 16-bit sample is two bytes, so the length must be even; empty audio is refused.
  const bool audio_ok = !pcm->empty() && pcm->size() <= kMaxPcmBytes && pcm->size() % 2 == 0;
  if (!audio_ok || !std::all_of(contextual_strings.begin(), contextual_strings.end(), valid_contextual_string)) {
    return std::unexpected(std::string(kAudioOrVocabularyInvalid));
  }
  return std::move(*pcm);
}

std::string wav_container(std::string_view pcm) {
  std::string wav = "RIFF";
  // The RIFF size counts everything after this field: 36 header bytes plus the data. For example,
  // 32,000 PCM bytes give 32,036.
  put_u32(wav, static_cast<std::uint32_t>(pcm.size() + 36));
  wav += "WAVEfmt ";
  put_u32(wav, 16);
  // The first 1 is the PCM format tag and the second is one channel (mono).
  put_u16(wav, 1);
  put_u16(wav, 1);
  put_u32(wav, 16000);
  // Byte rate is 16,000 × 1 × 2 = 32,000; block align is 2 bytes and bits per sample is 16.
  put_u32(wav, 32000);
  put_u16(wav, 2);
  put_u16(wav, 16);
  wav += "data";
  put_u32(wav, static_cast<std::uint32_t>(pcm.size()));
  wav += pcm;
  return wav;
}

std::string transcribe_program_input(const std::vector<std::string>& words, std::string_view pcm) {
  nlohmann::json list = nlohmann::json::object();
  list["words"] = words;
  return list.dump() + "\n" + crypto::base64_encode(wav_container(pcm));
}

}  // namespace corvane::speech
