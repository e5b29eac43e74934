#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <future>

#include "auth/account_harness.hpp"
#include "crypto/base64.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/speech_texts.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class SpeechCommands : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Seeds the stored session so the speech commands' session gate passes unless a test signs
    // out.
    seed_session("session-token-for-tests");
    app = std::make_unique<AccountApp>(kDeadBase);
  }
  void TearDown() override { app.reset(); }

  // A fake speech program that writes its pid, says "S" when speaking, waits
  // for the file "go", then says "E" when speaking and prints `text`.
  void use_waiting_program(const std::string& text = "") {
    const auto path = dir.path() / "speech";
    // The script drains stdin, records its pid, then polls every 0.02 s for the go file. It prints
    // S and E only for the speak subcommand, and `text` is spliced into the printf format, so it
    // must hold no single quote or percent sign.
    std::ofstream(path) << "#!/bin/sh\ncat >/dev/null\necho $$ > " << (dir.path() / "pid").string()
                        << "\n[ \"$1\" = speak ] && echo S\nwhile [ ! -e " << (dir.path() / "go").string()
                        << " ]; do sleep 0.02; done\n[ \"$1\" = speak ] && echo E\nprintf '" << text << "'\n";
    ::chmod(path.c_str(), 0755);
    speech::speech_control(app->app()).launcher.emplace(path);
  }
  pid_t program_pid() const {
    std::ifstream in(dir.path() / "pid");
    // Stays 0 while the pid file is missing or empty, which the tests read as "not started yet".
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  // Creating the go file releases every waiting run; tests remove it again before a run that must
  // wait.
  void let_program_finish() { std::ofstream(dir.path() / "go") << ""; }

  std::future<commands::CommandOutcome> call_later(const std::string& name, const nlohmann::json& args) {
    // launch::async runs the call on its own thread; the future's get() blocks until the command
    // ends.
    return std::async(std::launch::async, [this, name, args] { return app->call(name, args.dump()); });
  }
  commands::CommandOutcome call(const std::string& name, const nlohmann::json& args) {
    return app->call(name, args.dump());
  }
  std::vector<std::string> pulses() const {
    std::vector<std::string> kinds;
    // An event without a kind shows as "?".
    for (const auto& event : app->events("speech://pulse")) kinds.push_back(event.payload.value("kind", "?"));
    return kinds;
  }

  static nlohmann::json transcribe_args(std::uint64_t id) {
    // 3200 zero bytes of PCM, base64 encoded, with one contextual string that a later transcript
    // contains.
    return {{"pcm", crypto::base64_encode(std::string(3200, '\0'))}, {"contextualStrings", {"TCS"}}, {"requestId", id}};
  }

  TempDir dir;
  std::unique_ptr<AccountApp> app;
};

TEST_F(SpeechCommands, SpeakPulsesAndRefusesASecondSpeaker) {
  use_waiting_program();
  auto speaking = call_later("speech_speak", {{"text", "Hello"}, {"requestId", 1}});
  // A pid and one pulse mean the program is running and the start pulse has been sent.
  ASSERT_TRUE(eventually([&] { return program_pid() > 0 && pulses().size() == 1; }));
  // While one speaker holds the permit, both a second speak and a transcription are refused.
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Again"}, {"requestId", 2}})),
            error(speech::kAlreadyActive));
  EXPECT_EQ(shown(call("speech_transcribe", transcribe_args(3))), error(speech::kAlreadyActive));
  let_program_finish();
  EXPECT_EQ(shown(speaking.get()), answer(nullptr));
  // A finished speech sends exactly one start and one end pulse.
  EXPECT_EQ(pulses(), (std::vector<std::string>{"start", "end"}));
  // The permit is free again.
  EXPECT_EQ(shown(call("speech_speak", {{"text", ""}, {"requestId", 4}})), answer(nullptr));
}

TEST_F(SpeechCommands, StopEndsTheSpeakerWithinThreeSeconds) {
  use_waiting_program();
  auto speaking = call_later("speech_speak", {{"text", "Hello"}, {"requestId", 10}});
  ASSERT_TRUE(eventually([&] { return program_pid() > 0 && pulses().size() == 1; }));
  const pid_t pid = program_pid();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(shown(call("speech_stop", {{"requestId", 11}})), answer(nullptr));
  // Stop must return in under 3 s even though the program is still waiting for go.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(shown(speaking.get()), error(speech::kStopped));
  // kill with signal 0 only checks for the process; -1 shows the program was ended.
  EXPECT_EQ(::kill(pid, 0), -1) << "the speech program is gone";
  // A request issued before the stop is refused; a later one runs.
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Hi"}, {"requestId", 11}})), error(speech::kRequestStopped));
  // With the go file present, the next program finishes at once.
  let_program_finish();
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Hi"}, {"requestId", 12}})), answer(nullptr));
}

TEST_F(SpeechCommands, IdentitiesAndArgumentsAreCheckedBeforeAnyProgramStarts) {
  speech::speech_control(app->app()).launcher.emplace(dir.path() / "never-there");
  const std::uint64_t two_to_53 = std::uint64_t{1} << 53;
  EXPECT_EQ(shown(call("speech_stop", {{"requestId", 0}})), error(speech::kInvalidIdentity));
  // 0 and 2^53 are both refused as stop identities.
  EXPECT_EQ(shown(call("speech_stop", {{"requestId", two_to_53}})), error(speech::kInvalidIdentity));
  // For speak, 2^53 is answered as a stopped request rather than an invalid identity.
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Hi"}, {"requestId", two_to_53}})), error(speech::kRequestStopped));
  // 4001 characters exceed the text limit.
  EXPECT_EQ(shown(call("speech_speak", {{"text", std::string(4001, 'a')}, {"requestId", 5}})),
            error(speech::kTextTooLong));
  auto args = transcribe_args(6);
  args["pcm"] = "";
  // Empty audio fails the audio-or-vocabulary check; "AAA" does not decode as base64, so it fails
  // as unreadable.
  EXPECT_EQ(shown(call("speech_transcribe", args)), error(speech::kAudioOrVocabularyInvalid));
  args["pcm"] = "AAA";
  EXPECT_EQ(shown(call("speech_transcribe", args)), error(speech::kAudioUnreadable));
  args = transcribe_args(7);
  // 81 contextual strings exceed the accepted input size.
  args["contextualStrings"] = std::vector<std::string>(81, "x");
  EXPECT_EQ(shown(call("speech_transcribe", args)), error(speech::kInputTooLarge));
  // Only now does a request reach the (missing) program.
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Hi"}, {"requestId", 8}})), error(speech::kNotLocated));
}

TEST_F(SpeechCommands, TranscriptionAnswersTheTextUnlessTheAccountMoved) {
  use_waiting_program(" what is the TCS ");
  let_program_finish();
  // The transcript comes back verbatim, surrounding spaces included.
  EXPECT_EQ(shown(call("speech_transcribe", transcribe_args(20))), answer(" what is the TCS "));

  // Removing go and pid makes the next run wait, and program_pid reports 0 until the new script
  // starts.
  std::filesystem::remove(dir.path() / "go");
  std::filesystem::remove(dir.path() / "pid");
  auto moved = call_later("speech_transcribe", transcribe_args(21));
  ASSERT_TRUE(eventually([&] { return program_pid() > 0; }));
  // Bumping the account generation mid-run discards the finished transcript with
  // kVoiceSessionRetired.
  app->host().account_generation.fetch_add(1);
  let_program_finish();
  EXPECT_EQ(shown(moved.get()), error(speech::kVoiceSessionRetired));

  std::filesystem::remove(dir.path() / "go");
  std::filesystem::remove(dir.path() / "pid");
  auto signed_out = call_later("speech_transcribe", transcribe_args(22));
  ASSERT_TRUE(eventually([&] { return program_pid() > 0; }));
  // Signing out mid-run yields the sign-in error instead of the text.
  app->host().signed_out.store(true);
  let_program_finish();
  EXPECT_EQ(shown(signed_out.get()), error("Sign in before using the research core."));
}

TEST_F(SpeechCommands, SignedOutUsersCannotSpeak) {
  // Signed out before the call, speak is refused with the same sign-in error.
  app->host().signed_out.store(true);
  EXPECT_EQ(shown(call("speech_speak", {{"text", "Hi"}, {"requestId", 1}})),
            error("Sign in before using the research core."));
}

}  // namespace
}  // namespace corvane::test
