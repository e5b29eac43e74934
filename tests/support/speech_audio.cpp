/*
 * Produces test speech: espeak-ng writes a WAV into a temporary directory, sox turns it into raw
 * 16 kHz mono signed 16-bit PCM, and wav_of_pcm wraps such PCM back into a minimal WAV.
 */
#include "support/speech_audio.hpp"

#include <cstdint>
#include <stdexcept>

#include "support/child_process.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

// Little-endian, lowest byte first, as WAV header fields are stored.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::string spoken_pcm(std::string_view text) {
  TempDir dir;
  const auto voice = (dir.path() / "voice.wav").string();
  const auto raw = (dir.path() / "voice.raw").string();
  const auto spoken = run_program({"/usr/bin/espeak-ng", "-w", voice, std::string(text)});
  if (spoken.exit_code != 0) throw std::runtime_error("espeak-ng failed: " + spoken.err);
  // -D: without dither the same text always gives the same samples.
  const auto converted = run_program(
      {"/usr/bin/sox", "-D", voice, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
  if (converted.exit_code != 0) throw std::runtime_error("sox failed: " + converted.err);
  return read_file(raw);
}

std::string wav_of_pcm(std::string_view pcm) {
  std::string wav = "RIFF";
  // The RIFF size counts everything after itself: the 36 bytes from "WAVE" through the data size
  // field, plus the samples.
  put_u32(wav, static_cast<std::uint32_t>(pcm.size() + 36));
  wav += "WAVEfmt ";
  put_u32(wav, 16);
  put_u16(wav, 1);
  put_u16(wav, 1);
  put_u32(wav, 16000);
  // A byte rate of 32000 is 16000 samples a second times 2 bytes, and a block align of 2 is one
  // mono 16-bit sample. Format 1 is PCM.
  put_u32(wav, 32000);
  put_u16(wav, 2);
  put_u16(wav, 16);
  wav += "data";
  put_u32(wav, static_cast<std::uint32_t>(pcm.size()));
  wav += pcm;
  return wav;
}

}  // namespace corvane::test
