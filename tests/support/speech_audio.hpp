#pragma once
// Audio for the local speech tests: espeak-ng speech made 16 kHz mono 16-bit
// with sox, and the WAV container the host puts around such PCM.
#include <string>
#include <string_view>

namespace corvane::test {

// Raw little-endian PCM of espeak-ng saying the text at its default rate,
// the same bytes on every call.
std::string spoken_pcm(std::string_view text);

// The 44-byte-header WAV of 16 kHz mono 16-bit PCM.
std::string wav_of_pcm(std::string_view pcm);

}  // namespace corvane::test
