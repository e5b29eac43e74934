/*
 * Commands for local speech. Speak and transcribe share one sequence: a core session check on the
 * blocking runtime, validation of the arguments, a ticket from begin_speech_request for the
 * caller's request id, the job run through a launcher with the ticket's stop token, and
 * end_speech_request to release the ticket. Transcribe also checks the session again after the job
 * and withholds the transcript if the account generation changed in the meantime. Stop hands the
 * request id straight to stop_speech.
 */
#include "commands/speech_commands.hpp"

#include "async/async_runtime.hpp"
#include "commands/command_outcomes.hpp"
#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "desktop/speech_arguments.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/speech_request.hpp"
#include "desktop/speech_texts.hpp"

namespace corvane::commands {
namespace {

// Runs the core session check through run_blocking, off the coroutine's executor, and answers its
// result unchanged.
boost::asio::awaitable<std::expected<void, std::string>> session_gate(const AppHandle& app) {
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  auto check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(check));
  co_return gate;
}

// Runs the job under the begun request and ends the request whatever happened.
boost::asio::awaitable<std::expected<std::string, std::string>> run_speech_request(speech::SpeechControl& control,
                                                                                   speech::SpeechTicket ticket,
                                                                                   speech::SpeechJob job) {
  // A launcher set on the control takes precedence; otherwise the beside_host launcher is used.
  const speech::SpeechLauncher launcher =
      control.launcher ? *control.launcher : speech::SpeechLauncher::beside_host();
  auto output = co_await launcher.run(std::move(job), ticket.stop);
  // The request is ended before the output is looked at, so a failed or stopped job still releases
  // its ticket.
  co_await speech::end_speech_request(control, std::move(ticket));
  co_return output;
}

}  // namespace

boost::asio::awaitable<CommandOutcome> speech_speak_command(CommandContext context) {
  auto& control = speech::speech_control(context.app);
  auto gate = co_await session_gate(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  std::string text = context.args.text("text");
  // The text is checked before a request begins, so a rejected text never takes a ticket.
  if (auto checked = speech::check_speak_text(text); !checked) co_return failed(std::move(checked.error()));

  auto ticket = co_await speech::begin_speech_request(control, context.args.u64("requestId"));
  if (!ticket) co_return failed(std::move(ticket.error()));
  speech::SpeechJob job;
  job.mode = speech::SpeechJob::Mode::Speak;
  job.text = std::move(text);
  auto spoken = co_await run_speech_request(control, std::move(*ticket), std::move(job));
  if (!spoken) co_return failed(std::move(spoken.error()));
  co_return PageJson(nullptr);
}

boost::asio::awaitable<CommandOutcome> speech_transcribe_command(CommandContext context) {
  auto& control = speech::speech_control(context.app);
  const auto host = auth::shared_host_state(context.app);
  auto gate = co_await session_gate(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  // The generation is read only after the first check passes; comparing it after the job catches
  // any change of account_generation during the transcription, even when a session exists again by
  // then.
  const std::uint64_t generation = host->account_generation.load();

  std::vector<std::string> words = context.args.text_list("contextualStrings");
  auto pcm = speech::read_transcribe_audio(context.args.text("pcm"), words);
  if (!pcm) co_return failed(std::move(pcm.error()));

  auto ticket = co_await speech::begin_speech_request(control, context.args.u64("requestId"));
  if (!ticket) co_return failed(std::move(ticket.error()));
  speech::SpeechJob job;
  job.mode = speech::SpeechJob::Mode::Transcribe;
  job.pcm = std::move(*pcm);
  job.words = std::move(words);
  auto heard = co_await run_speech_request(control, std::move(*ticket), std::move(job));
  if (!heard) co_return failed(std::move(heard.error()));

  // After the job a session must still exist and its generation must be unchanged; otherwise the
  // transcript is dropped and the retired-session text is answered.
  auto still = co_await session_gate(context.app);
  if (!still) co_return failed(std::move(still.error()));
  if (host->account_generation.load() != generation) {
    co_return failed(std::string(speech::kVoiceSessionRetired));
  }
  co_return PageJson(std::move(*heard));
}

boost::asio::awaitable<CommandOutcome> speech_stop_command(CommandContext context) {
  // Stopping needs no session check; the answer is null or the stop's failure.
  auto stopped = co_await speech::stop_speech(speech::speech_control(context.app), context.args.u64("requestId"));
  co_return null_or_failed(stopped);
}

}  // namespace corvane::commands
