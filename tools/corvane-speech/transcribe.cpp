#include "transcribe.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "standard_io.hpp"
#include "transcribe_input.hpp"
#include "vocabulary.hpp"

namespace corvane::speech_program {
namespace {

// How much likelier than the uniform share an added word is in the language
// model. Added with the uniform share only (ps_add_word's own), a spelled
// ticker never beats the single letters it is made of.
constexpr float kAddedWordWeight = 10.0F;

// Half a second of 16 kHz audio per call, so the time limit is checked often.
constexpr std::size_t kChunkSamples = 8000;

struct DecoderFree {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderFree>;

Decoder open_decoder(const std::filesystem::path& model_dir) {
  const std::string hmm = (model_dir / "en-us").string();
  const std::string lm = (model_dir / "en-us.lm.bin").string();
  const std::string dict = (model_dir / "cmudict-en-us.dict").string();
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                 dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
  if (config == nullptr) return nullptr;
  Decoder decoder(ps_init(config));
  cmd_ln_free_r(config);  // the decoder holds its own reference
  return decoder;
}

bool knows(ps_decoder_t* decoder, const std::string& word) {
  char* phones = ps_lookup_word(decoder, word.c_str());
  if (phones == nullptr) return false;
  std::free(phones);
  return true;
}

bool add_vocabulary(ps_decoder_t* decoder, const std::vector<std::string>& entries) {
  const auto words = words_to_add(entries, [&](const std::string& word) { return knows(decoder, word); });
  ngram_model_t* language_model = ps_get_lm(decoder, ps_get_search(decoder));
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Rebuilding the search once, with the last word, is enough.
    if (language_model != nullptr) ngram_model_add_word(language_model, words[i].word.c_str(), kAddedWordWeight);
    const int update = i + 1 == words.size() ? TRUE : FALSE;
    if (ps_add_word(decoder, words[i].word.c_str(), words[i].phones.c_str(), update) < 0) return false;
  }
  return true;
}

}  // namespace

int run_transcribe(const Options& options) {
  const auto bytes = read_to_end(STDIN_FILENO, kTranscribeInputLimit);
  if (!bytes) return 1;
  const auto input = parse_transcribe_input(*bytes);
  if (!input) return 1;

  const Decoder decoder = open_decoder(options.model_dir);
  if (!decoder) return 1;
  if (!add_vocabulary(decoder.get(), input->words)) return 1;

  if (ps_start_utt(decoder.get()) < 0) return 1;
  const auto stop_feeding = std::chrono::steady_clock::now() + kRecognitionLimit;
  const auto& samples = input->samples;
  for (std::size_t at = 0; at < samples.size(); at += kChunkSamples) {
    if (std::chrono::steady_clock::now() >= stop_feeding) break;
    const std::size_t count = std::min(kChunkSamples, samples.size() - at);
    if (ps_process_raw(decoder.get(), samples.data() + at, count, FALSE, FALSE) < 0) return 1;
  }
  if (ps_end_utt(decoder.get()) < 0) return 1;
  const char* hypothesis = ps_get_hyp(decoder.get(), nullptr);
  return write_all(STDOUT_FILENO, hypothesis != nullptr ? hypothesis : "") ? 0 : 1;
}

}  // namespace corvane::speech_program
