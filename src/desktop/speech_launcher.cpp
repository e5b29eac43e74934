#include "desktop/speech_launcher.hpp"

#include <unistd.h>

#include <atomic>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <nlohmann/json.hpp>

#include "app/events.hpp"
#include "platform/piped_child.hpp"
#include "desktop/speech_arguments.hpp"
#include "desktop/speech_texts.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

// The POSIX environment, copied only when extra entries are to be added.
extern char** environ;

namespace corvane::speech {
namespace {

using Outcome = std::expected<std::string, std::string>;

// Both modes share this cap. Exceeding it gives kOutputExceeded for speak and kUnavailable for
// transcribe.
constexpr std::size_t kOutputLimit = 16'384;
constexpr std::size_t kReadBuffer = 8192;

Outcome failure(std::string_view text) { return std::unexpected(std::string(text)); }

void emit_pulse(std::string_view line) {
  const std::string_view trimmed = text::trim_white_space(line);
  // Trimming lets "S\r" count as well. Any other line is ignored.
  if (trimmed != "S" && trimmed != "E") return;
  PageJson pulse = PageJson::object();
  pulse["kind"] = trimmed == "S" ? "start" : "end";
  emit_app_event("speech://pulse", pulse);
}

// Writes the whole input and closes the program's standard input, then marks
// it delivered. Ends only on a failure: success waits here until the reading
// side wins the race.
boost::asio::awaitable<Outcome> feed_input(platform::PipedChild& child, const std::string& input,
                                           std::atomic<bool>& delivered) {
  boost::system::error_code error;
  co_await boost::asio::async_write(child.input(), boost::asio::buffer(input),
                                    boost::asio::redirect_error(boost::asio::use_awaitable, error));
  if (error) co_return failure(kInputFailed);
  // Closing stdin gives the program end-of-input; a close error is ignored.
  child.input().close(error);
  delivered.store(true);
  // This timer never fires on its own. When read_output wins the race it is cancelled, and this
  // branch's result is discarded.
  boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor,
                                    std::chrono::steady_clock::time_point::max());
  co_await forever.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
  co_return failure(kInputFailed);
}

// Reads the output to its end (speak: the pulse lines; transcribe: the text),
// then waits until the program has ended.
boost::asio::awaitable<Outcome> read_output(platform::PipedChild& child, bool speak) {
  std::string output;
  std::string line;
  std::size_t total = 0;
  char buffer[kReadBuffer];
  for (;;) {
    boost::system::error_code error;
    const std::size_t got = co_await child.output().async_read_some(
        boost::asio::buffer(buffer), boost::asio::redirect_error(boost::asio::use_awaitable, error));
    // End of file means the program closed its stdout.
    if (error == boost::asio::error::eof) break;
    if (error) co_return failure(kOutputFailed);
    total += got;
    if (speak) {
      // Checked before splitting lines, so at most 16 KiB is ever scanned. The count includes the
      // line feeds.
      if (total > kOutputLimit) co_return failure(kOutputExceeded);
      for (std::size_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
          emit_pulse(line);
          line.clear();
        } else {
          line.push_back(buffer[i]);
        }
      }
    } else {
      // More than the limit can never be answered: stop reading at once.
      if (total > kOutputLimit) co_return failure(kUnavailable);
      output.append(buffer, got);
    }
  }
  // A last line without a trailing line feed is still emitted.
  if (speak && !line.empty()) emit_pulse(line);
  const bool ended = co_await child.wait_ended();
  if (!ended) co_return failure(kDidNotFinish);
  co_return output;
}

boost::asio::awaitable<Outcome> exchange(platform::PipedChild& child, const std::string& input, bool speak) {
  using namespace boost::asio::experimental::awaitable_operators;
  std::atomic<bool> delivered{false};
  auto raced = co_await (feed_input(child, input, delivered) || read_output(child, speak));
  Outcome outcome = raced.index() == 0 ? std::get<0>(std::move(raced)) : std::get<1>(std::move(raced));
  // Index 0 means feed_input finished first, which happens only on a write failure.
  if (raced.index() == 0) co_return outcome;
  // A program that ended without taking all of its input: a reader drains
  // its input to the end, and that end only comes after the last write.
  if (outcome && !delivered.load()) co_return failure(kInputFailed);
  co_return outcome;
}

boost::asio::awaitable<bool> stop_signalled(std::shared_ptr<core::AsyncLatch> stop) {
  const bool set = co_await stop->wait();
  co_return set;
}

boost::asio::awaitable<bool> deadline_passes(std::chrono::milliseconds after) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, after);
  boost::system::error_code error;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
  // The timer's error is ignored; when another branch wins, this coroutine is cancelled.
  co_return true;
}

}  // namespace

SpeechLauncher::SpeechLauncher(std::filesystem::path program, SpeechLaunchSettings settings)
    : program_(std::move(program)), settings_(std::move(settings)) {}

SpeechLauncher SpeechLauncher::beside_host() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty path here makes run answer kNotLocated.
  return SpeechLauncher(error ? std::filesystem::path() : self.parent_path() / "corvane-speech");
}

boost::asio::awaitable<std::expected<std::string, std::string>> SpeechLauncher::run(
    SpeechJob job, std::shared_ptr<core::AsyncLatch> stop) const {
  using namespace boost::asio::experimental::awaitable_operators;
  // Checks that the program exists and is executable before anything is launched.
  if (program_.empty() || ::access(program_.c_str(), X_OK) != 0) co_return failure(kNotLocated);
  const bool speak = job.mode == SpeechJob::Mode::Speak;
  // Speak sends the raw text; transcribe sends the JSON words line plus the Base64 WAV.
  const std::string input = speak ? job.text : transcribe_program_input(job.words, job.pcm);

  platform::LaunchOptions options;
  options.argv = {program_.string(), speak ? "speak" : "transcribe", "--parent", std::to_string(::getpid())};
  options.argv.insert(options.argv.end(), settings_.extra_arguments.begin(), settings_.extra_arguments.end());
  // The host's entries come first, then the extra ones. The environment is set only when there are
  // extras.
  if (!settings_.extra_environment.empty()) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.insert(environment.end(), settings_.extra_environment.begin(), settings_.extra_environment.end());
    options.environment = std::move(environment);
  }
  auto executor = co_await boost::asio::this_coro::executor;
  auto child = platform::launch_piped_child(executor, std::move(options));
  if (!child) {
    // A missing pidfd has its own sentence; every other launch failure is kCouldNotStart.
    co_return failure(child.error().kind == platform::PipedLaunchFailure::NoPidfd ? kGuardNotAttached
                                                                                  : kCouldNotStart);
  }

  const auto deadline = speak ? settings_.speak_deadline : settings_.transcribe_deadline;
  auto raced = co_await (exchange(*child, input, speak) || stop_signalled(stop) || deadline_passes(deadline));
  // The whole process group ends here, whatever happened; the program has
  // normally exited already and only its status is collected.
  const auto status = child->kill_and_reap();
  // Stop is checked before the deadline, and both before the exchange result. A stop therefore
  // wins even if the program also exited.
  if (raced.index() == 1) co_return failure(kStopped);
  if (raced.index() == 2) co_return failure(kTimedOut);
  Outcome outcome = std::get<0>(std::move(raced));
  // An exchange failure is reported before anything about the exit status.
  if (!outcome) co_return outcome;
  if (!status) co_return failure(kDidNotFinish);
  // A nonzero exit refuses even output that was read in full.
  if (platform::exit_code(*status) != 0) co_return failure(kUnavailable);
  if (!text::is_valid_utf8(*outcome)) co_return failure(kUnreadableText);
  co_return outcome;
}

}  // namespace corvane::speech
