// The speech runner against fake programs (small shell scripts passed as the
// program path) and against the real corvane-speech. No sound card is needed:
// the real program speaks into ALSA's null device or finds no device at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <boost/asio/detached.hpp>

#include <fstream>
#include <future>

#include "app/events.hpp"
#include "async/async_runtime.hpp"
#include "desktop/speech_launcher.hpp"
#include "desktop/speech_texts.hpp"
#include "support/child_process.hpp"
#include "support/command_harness.hpp"
#include "support/speech_audio.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<std::string, std::string>;

// Gone: no such process, or dead and only waiting to be collected by init.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A stat file that cannot be read means no such process exists.
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  // The state letter sits two characters after the last ')'. rfind is used so that a ')' inside
  // the command name does not cut the line early.
  return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Yields 0 while the script has not yet written its pid, so callers poll until the value is
// positive.
pid_t read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

SpeechJob speak_job(std::string text) {
  SpeechJob job;
  job.mode = SpeechJob::Mode::Speak;
  job.text = std::move(text);
  return job;
}

SpeechJob transcribe_job(std::string pcm, std::vector<std::string> words = {}) {
  SpeechJob job;
  job.mode = SpeechJob::Mode::Transcribe;
  job.pcm = std::move(pcm);
  job.words = std::move(words);
  return job;
}

// Fixture that runs each launcher against a recording test app. Events the launcher emits, such as
// speech pulses, land in app_ and are read back by pulses().
class SpeechLauncherTest : public ::testing::Test {
 protected:
  // Installs the recording app before any run, so pulse events emitted during the run are
  // captured.
  void SetUp() override { set_app_handle(app_.app); }

  // A fake program: a shell script that gets the same arguments as the real one.
  std::filesystem::path fake(const std::string& name, const std::string& body) {
    // Each script lives in the test's temp directory and is made executable. A non-executable file
    // counts as not located.
    const auto path = dir_.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Spawns the run coroutine on the app's runtime and hands back a future. A fresh latch is used
  // unless the caller passes one it can set to stop the run.
  std::future<Outcome> start(const SpeechLauncher& launcher, SpeechJob job, std::shared_ptr<core::AsyncLatch> stop = nullptr) {
    if (!stop) stop = std::make_shared<core::AsyncLatch>();
    return boost::asio::co_spawn(app_.app->runtime().io(), launcher.run(std::move(job), std::move(stop)),
                                 boost::asio::use_future);
  }
  Outcome run(const SpeechLauncher& launcher, SpeechJob job) {
    auto running = start(launcher, std::move(job));
    // Bounds the wait so a run that never finishes fails the test with "no answer", which matches
    // no expected outcome, instead of blocking it.
    if (running.wait_for(120s) != std::future_status::ready) return std::unexpected("no answer");
    return running.get();
  }

  std::vector<std::string> pulses() const {
    std::vector<std::string> kinds;
    for (const auto& call : app_.calls_of(ShellCall::Kind::EmitEvent)) {
      // Pulses without a kind are recorded as "?" so they still fail the comparison.
      if (call.name == "speech://pulse") kinds.push_back(call.payload.value("kind", "?"));
    }
    return kinds;
  }

  // Points ALSA's default device at the null sink, and points PulseAudio at a socket path that is
  // never created.
  std::vector<std::string> null_sink() {
    const auto conf = dir_.path() / "null-alsa.conf";
    std::ofstream(conf) << "pcm.!default { type null }\n";
    return {"ALSA_CONFIG_PATH=" + conf.string(), "PULSE_SERVER=unix:" + (dir_.path() / "no-pulse").string()};
  }
  // An empty ALSA configuration defines no device, so opening audio output fails.
  std::vector<std::string> no_audio() {
    const auto conf = dir_.path() / "empty-alsa.conf";
    std::ofstream{conf};
    return {"ALSA_CONFIG_PATH=" + conf.string(), "PULSE_SERVER=unix:" + (dir_.path() / "no-pulse").string()};
  }

  test::TestApp app_;
  test::TempDir dir_;
};

TEST_F(SpeechLauncherTest, PulseLinesAreRecognisedWithTheirLineEndsAndSpaces) {
  // The script prints "S\r\n", "SE", "  hello", "  E  " and "S E". Only the first, ending in a
  // carriage return, and the fourth, padded with spaces, count as start and end. Speak's own
  // output is not returned, so the result stays empty.
  const SpeechLauncher launcher(fake("pulses", "cat >/dev/null\nprintf 'S\\r\\nSE\\n  hello\\n  E  \\nS E\\n'"));
  EXPECT_EQ(run(launcher, speak_job("hi")), Outcome(""));
  EXPECT_EQ(pulses(), (std::vector<std::string>{"start", "end"}));
}

TEST_F(SpeechLauncherTest, TheProgramGetsItsModeParentAndInput) {
  const auto seen = dir_.path() / "seen";
  // The script records its arguments, then appends whatever arrives on standard input, so one file
  // shows both argv and input.
  const SpeechLauncher launcher(fake("echo", "echo \"$@\" > " + seen.string() + "\ncat >> " + seen.string()),
                                SpeechLaunchSettings{{"--model-dir", "/m"}, {}});
  ASSERT_TRUE(run(launcher, speak_job("caf\xc3\xa9")).has_value());
  // The launcher puts the mode first, then --parent with the host's pid, then the configured extra
  // arguments; speak text follows as raw UTF-8.
  EXPECT_EQ(test::read_file(seen), "speak --parent " + std::to_string(::getpid()) + " --model-dir /m\ncaf\xc3\xa9");
  ASSERT_TRUE(run(launcher, transcribe_job("ab", {"TCS"})).has_value());
  // Transcribe input is the JSON words line, then the WAV's Base64, checked here only by its first
  // characters.
  const std::string expected =
      "transcribe --parent " + std::to_string(::getpid()) + " --model-dir /m\n{\"words\":[\"TCS\"]}\nUklGR";
  EXPECT_EQ(test::read_file(seen).substr(0, expected.size()), expected);
}

TEST_F(SpeechLauncherTest, OutputLimitsAndUnreadableText) {
  const std::string drain = "cat >/dev/null\n";
  struct Case {
    std::string name;
    std::string body;
    bool speak;
    Outcome expected;
  };
  // The output limit is 16384 bytes. Past it, speak reports kOutputExceeded but transcribe reports
  // kUnavailable. Output that is not valid UTF-8, a non-zero exit even after printing text, and
  // death by signal each refuse the result. Accepted text comes back unchanged, spaces and line
  // feed included.
  const std::vector<Case> cases = {
      {"speak 16384", drain + "head -c 16384 /dev/zero | tr '\\0' x", true, Outcome("")},
      {"speak 16385", drain + "head -c 16385 /dev/zero | tr '\\0' x", true, std::unexpected(std::string(kOutputExceeded))},
      {"speak endless", drain + "yes S", true, std::unexpected(std::string(kOutputExceeded))},
      {"transcribe 16384", drain + "head -c 16384 /dev/zero | tr '\\0' x", false, Outcome(std::string(16384, 'x'))},
      {"transcribe 16385", drain + "head -c 16385 /dev/zero | tr '\\0' x", false, std::unexpected(std::string(kUnavailable))},
      {"transcribe endless", drain + "yes", false, std::unexpected(std::string(kUnavailable))},
      {"invalid UTF-8", drain + "printf 'caf\\303'", false, std::unexpected(std::string(kUnreadableText))},
      {"text kept as written", drain + "printf ' what is the TCS \\n'", false, Outcome(" what is the TCS \n")},
      {"exit 3", drain + "printf 'text'; exit 3", false, std::unexpected(std::string(kUnavailable))},
      {"killed", drain + "kill -9 $$", true, std::unexpected(std::string(kUnavailable))},
      {"reads nothing", "exit 0", false, std::unexpected(std::string(kInputFailed))},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Each case gets its own script file, so no case runs a script left behind by another.
    const SpeechLauncher launcher(fake("case" + std::to_string(i), c.body));
    // A large transcription input, so a program that reads nothing makes the write fail.
    const auto outcome = run(launcher, c.speak ? speak_job("hi") : transcribe_job(std::string(1'000'000, '\0')));
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

TEST_F(SpeechLauncherTest, StopEndsTheProgramAndEverythingItStarted) {
  const auto leader = dir_.path() / "leader";
  const auto helper = dir_.path() / "helper";
  // The script starts a background sleeper, records both pids, then waits on the sleeper, so the
  // program outlives the stop unless it is ended from outside.
  const SpeechLauncher launcher(fake("sleeper", "cat >/dev/null\nsleep 60 &\necho $! > " + helper.string() +
                                                    "\necho $$ > " + leader.string() + "\nwait"));
  auto stop = std::make_shared<core::AsyncLatch>();
  auto running = start(launcher, speak_job("hi"), stop);
  ASSERT_TRUE(test::eventually([&] { return read_pid(leader) > 0 && read_pid(helper) > 0; }, 10s));
  const pid_t leader_pid = read_pid(leader);
  const pid_t helper_pid = read_pid(helper);
  EXPECT_FALSE(process_gone(leader_pid));
  stop->set();
  // Stopping must answer within 3 s even though the script would otherwise run for 60.
  ASSERT_EQ(running.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(running.get(), Outcome(std::unexpected(std::string(kStopped))));
  // kill with signal 0 fails only once the pid is gone entirely; a zombie would still answer, so
  // this shows the launcher collected the program.
  EXPECT_EQ(::kill(leader_pid, 0), -1) << "the program is reaped";
  // The helper is a separate process started by the script, so its end shows that stopping reaches
  // beyond the program itself.
  EXPECT_TRUE(test::eventually([&] { return process_gone(helper_pid); }, 5s)) << "its helper is killed";
}

TEST_F(SpeechLauncherTest, DeadlineEndsAHungProgram) {
  const auto leader = dir_.path() / "leader";
  SpeechLaunchSettings settings;
  // A 300 ms deadline against a program that sleeps 60 s; exec keeps the recorded pid as the
  // sleeping process.
  settings.transcribe_deadline = 300ms;
  const SpeechLauncher launcher(fake("hang", "echo $$ > " + leader.string() + "\nexec sleep 60"), settings);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(launcher, transcribe_job("ab")), Outcome(std::unexpected(std::string(kTimedOut))));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(::kill(read_pid(leader), 0), -1);
}

TEST_F(SpeechLauncherTest, DroppingTheRunKillsTheProgram) {
  const auto leader = dir_.path() / "leader";
  const SpeechLauncher launcher(fake("hang", "echo $$ > " + leader.string() + "\nexec sleep 60"));
  {
    // A task that ends while the run waits: its frame, and the child's owner, go with it.
    AsyncRuntime runtime(1, 1);
    boost::asio::co_spawn(runtime.io(), launcher.run(speak_job("hi"), std::make_shared<core::AsyncLatch>()),
                          boost::asio::detached);
    ASSERT_TRUE(test::eventually([&] { return read_pid(leader) > 0; }, 10s));
    // Stopping the runtime destroys the unfinished coroutine frame, and with it the owner of the
    // child, which must then end the program.
    runtime.stop_and_join();
  }
  EXPECT_TRUE(test::eventually([&] { return process_gone(read_pid(leader)); }, 5s));
}

TEST_F(SpeechLauncherTest, AMissingProgramIsNotLocated) {
  // A path that does not exist and a file without execute permission are both reported as
  // kNotLocated.
  EXPECT_EQ(run(SpeechLauncher(dir_.path() / "absent"), speak_job("hi")),
            Outcome(std::unexpected(std::string(kNotLocated))));
  std::ofstream(dir_.path() / "plain") << "#!/bin/sh\n";
  EXPECT_EQ(run(SpeechLauncher(dir_.path() / "plain"), speak_job("hi")),
            Outcome(std::unexpected(std::string(kNotLocated))));
  // The default launcher looks for a program named corvane-speech.
  EXPECT_EQ(SpeechLauncher::beside_host().program().filename(), "corvane-speech");
}

TEST_F(SpeechLauncherTest, RealProgramSpeaksAndReportsMissingAudio) {
  const auto program = test::bin_dir() / "corvane-speech";
  const SpeechLauncher playing(program, SpeechLaunchSettings{{}, null_sink()});
  // The real program's speak result is empty output, and it emits exactly one start pulse and one
  // end pulse.
  EXPECT_EQ(run(playing, speak_job("hello")), Outcome(""));
  EXPECT_EQ(pulses(), (std::vector<std::string>{"start", "end"}));

  const SpeechLauncher silent(program, SpeechLaunchSettings{{}, no_audio()});
  // With no audio device the real program fails, which reaches the caller as kUnavailable.
  EXPECT_EQ(run(silent, speak_job("hello")), Outcome(std::unexpected(std::string(kUnavailable))));
}

TEST_F(SpeechLauncherTest, RealProgramTranscribes) {
  const SpeechLauncher launcher(test::bin_dir() / "corvane-speech");
  // The vocabulary string lets the spoken letters be written as the ticker in the transcription.
  const auto heard = run(launcher, transcribe_job(test::spoken_pcm("what is the price of T C S"), {"TCS"}));
  ASSERT_TRUE(heard.has_value()) << heard.error();
  EXPECT_NE(heard->find("TCS"), std::string::npos) << *heard;
  // Two seconds of zero samples transcribe to an empty string, which is a success, not an error.
  EXPECT_EQ(run(launcher, transcribe_job(std::string(64'000, '\0'))), Outcome(""));

  // A model directory that is an empty temp directory makes the real program fail, reported as
  // kUnavailable.
  const SpeechLauncher no_model(test::bin_dir() / "corvane-speech",
                                SpeechLaunchSettings{{"--model-dir", dir_.path().string()}, {}});
  EXPECT_EQ(run(no_model, transcribe_job(std::string(3200, '\0'))),
            Outcome(std::unexpected(std::string(kUnavailable))));
}

}  // namespace
}  // namespace corvane::speech
