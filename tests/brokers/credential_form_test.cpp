// The host's side of the native credential window, against small fake window
// programs (shell scripts passed as the program path): the exact request, the
// checks before any start, the answer's validation, cancellation with the
// window killed and reaped, and one window at a time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "async/async_runtime.hpp"
#include "brokers/credential_form.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each call returns a new flag set to false, so a cancel set in one case never reaches another
// ask.
CancelFlag fresh_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Three outcomes become text: an error with its message, "nothing" when the window gave no values
// (a null answer or a cancel), or the accepted values as compact JSON.
std::string outcome_text(const FormOutcome& outcome) {
  if (!outcome) return "error: " + outcome.error();
  if (!*outcome) return "nothing";
  return (*outcome)->dump();
}

// One required and one optional field; error texts in later cases quote the required field's
// label.
const std::vector<Field> kTwoFields = {{"api_key", "Developer app API key", true},
                                       {"api_secret", "Developer app API secret", false}};

class NativeCredentialForm : public ::testing::Test {
 protected:
  // A fake window: a shell script with this body.
  fs::path program(const std::string& name, const std::string& body) {
    const fs::path path = dir.path() / name;
    // The shebang lets the kernel run the file through /bin/sh, and the chmod below makes it
    // executable, which the host needs to start it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // A fake window that answers this text (read from a file, so any bytes go).
  fs::path answering(const std::string& answer, int exit_code = 0) {
    // The counter gives every answer file and its script a distinct name, so several answering
    // programs in one test never overwrite each other.
    const fs::path text = dir.path() / ("answer" + std::to_string(++count));
    std::ofstream(text, std::ios::binary) << answer;
    // The script discards the request on its standard input, prints the stored answer exactly as
    // written and exits with the given code.
    return program("answers" + std::to_string(count),
                   "cat > /dev/null; cat '" + text.string() + "'; exit " + std::to_string(exit_code));
  }
  FormOutcome ask(const fs::path& path, std::vector<Field> fields, CancelFlag cancel = fresh_flag(),
                  std::chrono::milliseconds poll = 100ms) {
    // Each ask builds a new form with this program and poll interval; block_on drives the
    // coroutine on the fixture's runtime until it finishes.
    CredentialForm form(path, poll);
    return block_on(runtime, form.ask("Connect zerodha", std::move(fields), std::move(cancel)));
  }
  std::string read(const std::string& name) { return test::read_file(dir.path() / name); }
  // The script writes its pid only once it is running, so this polls for up to 20 s until the file
  // holds a positive number; on timeout it records a failure and returns 0.
  pid_t read_pid(const std::string& name) {
    pid_t pid = 0;
    EXPECT_TRUE(test::eventually([&] { return std::ifstream(dir.path() / name) >> pid && pid > 0; }, 20s))
        << "no pid in " << name;
    return pid;
  }

  test::TempDir dir;
  AsyncRuntime runtime{2, 4};
  int count = 0;
};

TEST_F(NativeCredentialForm, WritesExactlyTheRequestWithNothingInArgvOrItsOwnVariables) {
  // The recorder saves its standard input, its own $0 and argument count, and one environment
  // variable, then answers with a padded required value and an empty optional one.
  const auto path = program("recorder",
                            "cat > '" + (dir.path() / "stdin").string() + "'\n"
                            "printf '%s\\n' \"$0\" \"$#\" > '" + (dir.path() / "argv").string() + "'\n"
                            "printf '%s' \"$CORVANE_FORM_PARENT\" > '" + (dir.path() / "parent").string() + "'\n"
                            "printf '{\"api_key\":\"  k  \",\"api_secret\":\"\"}'");
  const std::vector<Field> fields = {{"api_key", "Key \"quoted\" \xC3\xA9", true}, {"api_secret", "Secret", false}};
  const auto outcome = ask(path, fields);
  EXPECT_EQ(outcome_text(outcome), R"({"api_key":"k"})") << "trimmed; the empty optional left out";
  // Expected request: object keys in name order (fields before title), quotes inside labels
  // escaped, and the label's non-ASCII bytes passed through unescaped.
  EXPECT_EQ(read("stdin"),
            "{\"fields\":[{\"key\":\"api_key\",\"label\":\"Key \\\"quoted\\\" \xC3\xA9\",\"required\":true},"
            "{\"key\":\"api_secret\",\"label\":\"Secret\",\"required\":false}],\"title\":\"Connect zerodha\"}");
  // Only the program path as $0 and zero arguments: the request travels on standard input alone.
  EXPECT_EQ(read("argv"), path.string() + "\n0\n");
  // The variable holds the test process's own pid, the process that started the window.
  EXPECT_EQ(read("parent"), std::to_string(::getpid()));
}

TEST_F(NativeCredentialForm, RefusesFieldsItCannotShowBeforeAnyStart) {
  // The marker script creates "started" when run, so its absence after the loop proves none of the
  // refused cases launched the program.
  const auto path = program("marker", "cat > /dev/null; touch '" + (dir.path() / "started").string() + "'; echo null");
  std::vector<Field> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back({"api_key", "Key", true});
  // Each case sits just past a limit that the accepted call below sits at: 11 fields against 10, a
  // 101-byte label against 100; the others break the character, key-name or uniqueness rules.
  const std::vector<std::pair<std::string, std::vector<Field>>> cases = {
      {"no field", {}},
      {"eleven fields", eleven},
      {"101-byte label", {{"api_key", std::string(101, 'x'), true}}},
      {"empty label", {{"api_key", "", true}}},
      {"tab in label", {{"api_key", "Key\tname", true}}},
      {"C1 control in label", {{"api_key", "Key\xC2\x85", true}}},
      {"unknown key", {{"password", "Password", true}}},
      {"repeated key", {{"api_key", "Key", true}, {"api_key", "Key again", false}}},
  };
  for (const auto& [name, fields] : cases) {
    EXPECT_EQ(outcome_text(ask(path, fields)), "error: These credential fields are not supported.") << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "started"));
  std::vector<Field> ten;
  // Ten distinct allowed keys with 100-byte labels, all optional: the largest request accepted,
  // and the marker's null answer gives "nothing".
  for (const char* key : {"api_key", "api_secret", "access_token", "client_id", "app_id", "local_ip", "public_ip",
                          "mac_address", "api_session", "request_token"}) {
    ten.push_back({key, std::string(100, 'L'), false});
  }
  EXPECT_EQ(outcome_text(ask(path, ten)), "nothing");
  EXPECT_TRUE(fs::exists(dir.path() / "started"));
}

TEST_F(NativeCredentialForm, JudgesWhatTheWindowAnswered) {
  // A value of 16384 bytes is accepted and 16385 refused, fixing the per-value bound.
  const std::string long_value(16385, 'v');
  const std::string limit_value(16384, 'v');
  // Each case is a label, the exact bytes the window prints, its exit code and the expected
  // outcome; the exit code is checked even when the answer is valid, and the last three cases
  // bound the whole answer at 65536 bytes with leading spaces counted (65532 spaces plus "null"
  // passes, 65533 fails).
  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
      {"cancelled", "null", 0, "nothing"},
      {"both given", R"({"api_key":" k ","api_secret":"s"})", 0, R"({"api_key":"k","api_secret":"s"})"},
      {"optional empty", R"({"api_key":"k","api_secret":"   "})", 0, R"({"api_key":"k"})"},
      {"optional missing", R"({"api_key":"k"})", 0, R"({"api_key":"k"})"},
      {"required empty", R"({"api_key":" ","api_secret":"s"})", 0, "error: Enter a valid Developer app API key."},
      {"required not a string", R"({"api_key":5})", 0, "error: Enter a valid Developer app API key."},
      {"control character", R"({"api_key":"a\u0007b"})", 0, "error: Enter a valid Developer app API key."},
      {"value at the limit", R"({"api_key":")" + limit_value + R"("})", 0,
       R"({"api_key":")" + limit_value + R"("})"},
      {"value past the limit", R"({"api_key":")" + long_value + R"("})", 0,
       "error: Enter a valid Developer app API key."},
      {"unrequested key", R"({"api_key":"k","access_token":"t"})", 0, "error: Unexpected credential field."},
      {"array", "[]", 0, "error: The native credential response was invalid."},
      {"not JSON", "{", 0, "error: The native credential response was invalid."},
      {"nothing at all", "", 0, "error: The native credential response was invalid."},
      {"exit code 3", R"({"api_key":"k"})", 3, "error: The native credential window failed."},
      {"70 KB", std::string(70000, ' ') + "null", 0, "error: The credential fields are too long."},
      {"65537 bytes", std::string(65533, ' ') + "null", 0, "error: The credential fields are too long."},
      {"65536 bytes", std::string(65532, ' ') + "null", 0, "nothing"},
  };
  for (const auto& [name, answer, code, expected] : cases) {
    EXPECT_EQ(outcome_text(ask(answering(answer, code), kTwoFields)), expected) << name;
  }
}

TEST_F(NativeCredentialForm, AMissingOrUnrunnableProgramIsUnavailable) {
  fs::create_directory(dir.path() / "a-directory");
  const fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\necho null\n";
  // A missing path, a directory, a file without execute permission and an empty path all get the
  // same unavailable message.
  for (const fs::path& path : {dir.path() / "missing", dir.path() / "a-directory", plain, fs::path()}) {
    EXPECT_EQ(outcome_text(ask(path, kTwoFields)), "error: The Linux credential window is unavailable.") << path;
  }
}

TEST_F(NativeCredentialForm, ACancelWhileTheWindowIsOpenKillsAndReapsItAtOnce) {
  // exec replaces the shell with sleep under the same pid, so the pid written is the very process
  // the host must kill.
  const auto path = program("sleeper", "echo $$ > '" + (dir.path() / "pid").string() + "'; exec sleep 60");
  auto cancel = fresh_flag();
  auto pending = std::async(std::launch::async, [&] { return ask(path, kTwoFields, cancel); });
  const pid_t pid = read_pid("pid");
  ASSERT_GT(pid, 0);
  // The short pause lets the ask settle into waiting on the running window before the flag is set.
  std::this_thread::sleep_for(50ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel->store(true);
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  EXPECT_EQ(outcome_text(pending.get()), "nothing");
  // Reaped by the host: the pid is gone, not a zombie.
  EXPECT_NE(::kill(pid, 0), 0);
  // The window would run 60 s; an answer well under that shows the cancel cut it short.
  EXPECT_LT(took, 10s) << "about one poll interval, with room for a loaded machine; the window would sleep 60 s";
}

TEST_F(NativeCredentialForm, ACancelThatArrivesAsTheWindowAnswersStillAnswersNothing) {
  // The window answers only after the test has set the flag; the poll is too
  // slow to see it first, so the check after the window closed must.
  const auto path = program("late", "cat > /dev/null; echo $$ > '" + (dir.path() / "pid").string() +
                                        "'; while [ ! -e '" + (dir.path() / "go").string() +
                                        "' ]; do sleep 0.02; done; printf '{\"api_key\":\"k\"}'");
  auto cancel = fresh_flag();
  // A 3600 s poll means polling never sees the flag during the test; the window answers only once
  // "go" exists, which is created after the flag is set.
  auto pending = std::async(std::launch::async, [&] { return ask(path, kTwoFields, cancel, 3600s); });
  ASSERT_GT(read_pid("pid"), 0);
  cancel->store(true);
  std::ofstream(dir.path() / "go") << "";
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  // The window printed a valid answer, yet the outcome is "nothing": the flag is checked again
  // after the window closes.
  EXPECT_EQ(outcome_text(pending.get()), "nothing");
}

TEST_F(NativeCredentialForm, AnAttemptCancelledBeforeItsTurnStartsNoWindow) {
  const auto path = program("marker", "cat > /dev/null; touch '" + (dir.path() / "started").string() + "'; echo null");
  auto cancel = fresh_flag();
  // The flag is set before ask, so the marker file below must never appear.
  cancel->store(true);
  EXPECT_EQ(outcome_text(ask(path, kTwoFields, cancel)), "nothing");
  EXPECT_FALSE(fs::exists(dir.path() / "started"));
}

TEST_F(NativeCredentialForm, WindowsOpenOneAtATime) {
  const fs::path log = dir.path() / "log";
  // Each window logs start, sleeps 0.3 s and logs end; overlapping windows would interleave as
  // start, start, end, end.
  const auto path = program("slow", "cat > /dev/null; echo start >> '" + log.string() + "'; sleep 0.3; echo end >> '" +
                                        log.string() + "'; echo null");
  auto first = std::async(std::launch::async, [&] { return ask(path, kTwoFields); });
  auto second = std::async(std::launch::async, [&] { return ask(path, kTwoFields); });
  EXPECT_EQ(outcome_text(first.get()), "nothing");
  EXPECT_EQ(outcome_text(second.get()), "nothing");
  EXPECT_EQ(read("log"), "start\nend\nstart\nend\n");
}

TEST_F(NativeCredentialForm, ADroppedCallKillsTheWindowAndFreesTheLock) {
  using namespace boost::asio::experimental::awaitable_operators;
  const auto path = program("sleeper", "echo $$ > '" + (dir.path() / "pid").string() + "'; exec sleep 60");
  CredentialForm form(path);
  // The ask races a 300 ms timer with the || operator; when the timer finishes first the ask is
  // cancelled, and the variant's index 1 names the timer.
  auto dropped = [&form]() -> boost::asio::awaitable<int> {
    auto give_up = []() -> boost::asio::awaitable<void> {
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 300ms);
      co_await timer.async_wait(boost::asio::use_awaitable);
    };
    auto raced = co_await (form.ask("Connect zerodha", kTwoFields, fresh_flag()) || give_up());
    co_return static_cast<int>(raced.index());
  };
  EXPECT_EQ(block_on(runtime, dropped()), 1);
  const pid_t pid = read_pid("pid");
  // Within 5 s the sleeping window must be gone and reaped, not left as a zombie.
  EXPECT_TRUE(test::eventually([&] { return ::kill(pid, 0) != 0; }, 5s)) << "the window is killed and reaped";
  const auto next = program("next", "cat > /dev/null; echo null");
  // A second ask can finish only if the dropped call released the one-window-at-a-time lock.
  auto again = std::async(std::launch::async, [&] { return ask(next, kTwoFields); });
  ASSERT_EQ(again.wait_for(20s), std::future_status::ready) << "the lock was freed";
  EXPECT_EQ(outcome_text(again.get()), "nothing");
}

TEST(FormFields, ReadsAListOfFieldsFromTheCore) {
  // An extra member such as "hint" is ignored while the listed ones are read.
  const auto good = read_fields(nlohmann::json::parse(
      R"([{"key":"api_key","label":"API key","required":true,"hint":"x"},{"key":"client_id","label":"Client","required":false}])"));
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[1].key, "client_id");
  EXPECT_FALSE((*good)[1].required);
  // Refused: an object instead of a list, an entry lacking "required", a non-string key, a string
  // in place of a boolean, and a non-object entry.
  for (const char* bad : {R"({"key":"a"})", R"([{"key":"a","label":"b"}])", R"([{"key":1,"label":"b","required":true}])",
                          R"([{"key":"a","label":"b","required":"true"}])", R"([3])"}) {
    EXPECT_FALSE(read_fields(nlohmann::json::parse(bad))) << bad;
  }
  EXPECT_TRUE(read_fields(nlohmann::json::array()).has_value()) << "an empty list reads; the form refuses it";
}

}  // namespace
}  // namespace corvane::brokers
