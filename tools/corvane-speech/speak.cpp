/*
 * Reads the text and starts espeak-ng in playback or synchronous mode, then brackets synthesis
 * with "S" and "E" lines on standard output. With --wav-out, the callback gathers samples into a
 * local vector through g_samples, and write_wav stores them once synthesis is done. Any failure
 * returns 1 and skips the remaining steps, including the "E" line.
 */
#include "speak.hpp"

#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "standard_io.hpp"
#include "text/utf8.hpp"

namespace corvane::speech_program {
namespace {

std::vector<std::int16_t>* g_samples = nullptr;  // the WAV sink's buffer, speak to file only

int collect_samples(short* samples, int count, espeak_EVENT*) {
  // A null or empty block carries no audio and is skipped.
  if (samples != nullptr && count > 0) g_samples->insert(g_samples->end(), samples, samples + count);
  return 0;  // go on
}

// Writes little-endian, low byte first: 32000 (0x7D00) gives the bytes 00 7D 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// A mono 16-bit PCM WAV file of the samples.
bool write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string file = "RIFF";
  // The RIFF size counts everything after its own 8 bytes, that is, the 36 further header bytes
  // plus the data. So 1000 samples give 2000 data bytes and 2036 here.
  put_u32(file, data_bytes + 36);
  file += "WAVEfmt ";
  put_u32(file, 16);
  put_u16(file, 1);
  put_u16(file, 1);
  put_u32(file, static_cast<std::uint32_t>(rate));
  // The byte rate is rate × 2 for mono 16-bit, e.g. 22050 Hz gives 44100.
  put_u32(file, static_cast<std::uint32_t>(rate) * 2);
  put_u16(file, 2);
  put_u16(file, 16);
  file += "data";
  put_u32(file, data_bytes);
  const std::size_t header = file.size();
  file.resize(header + data_bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<std::uint16_t>(samples[i]);
    file[header + 2 * i] = static_cast<char>(value & 0xFF);
    file[header + 2 * i + 1] = static_cast<char>(value >> 8);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write_all(fd, file);
  // The result of close is checked too, so an error reported only at close also fails the write.
  return ::close(fd) == 0 && written;
}

}  // namespace

int run_speak(const Options& options) {
  const auto text = read_to_end(STDIN_FILENO, kSpeakInputLimit);
  if (!text || !text::is_valid_utf8(*text)) return 1;

  // Playback goes to the default output (PulseAudio or PipeWire, else ALSA);
  // the WAV sink keeps the samples instead.
  std::vector<std::int16_t> samples;
  const bool to_file = options.wav_out.has_value();
  // The returned sample rate is needed later for the WAV header; a value of zero or below means
  // initialisation failed.
  const int rate = espeak_Initialize(to_file ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, 0);
  if (rate <= 0) return 1;
  if (to_file) {
    g_samples = &samples;
    espeak_SetSynthCallback(collect_samples);
  }

  int code = 0;
  if (!write_all(STDOUT_FILENO, "S\n")) code = 1;
  // Empty text skips synthesis but still answers "S" and "E", and with --wav-out still writes a
  // 44-byte WAV with no samples.
  if (code == 0 && !text->empty()) {
    // Plain text only: no SSML and no phoneme input.
    if (espeak_Synth(text->c_str(), text->size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) !=
        EE_OK) {
      code = 1;
    } else if (espeak_Synchronize() != EE_OK) {
      code = 1;
    }
  }
  if (code == 0 && to_file && !write_wav(*options.wav_out, samples, rate)) code = 1;
  if (code == 0 && !write_all(STDOUT_FILENO, "E\n")) code = 1;
  espeak_Terminate();
  return code;
}

}  // namespace corvane::speech_program
