/*
 * Shows a native credential window by launching a helper program that sits beside the host
 * executable. It sends one JSON request over the helper's input pipe and reads one JSON answer
 * from its output. ask checks the requested fields and takes a process-wide async lock, so only
 * one window is open at a time. It launches the helper with an environment carrying this process
 * id, then races the exchange against a polled cancel flag. After the race the child is killed and
 * reaped. A clean exit with an object answer is checked against the requested fields and returns
 * trimmed values, while a null answer or a late cancel yields no result.
 */
#include "brokers/credential_form.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <set>

#include "async/async_mutex.hpp"
#include "brokers/browser_login_plan.hpp"
#include "json/bounded_json.hpp"
#include "platform/piped_child.hpp"
#include "text/white_space.hpp"

extern char** environ;

namespace corvane::brokers {
namespace {

constexpr std::string_view kUnavailable = "The Linux credential window is unavailable.";
constexpr std::string_view kCouldNotOpen = "The Linux credential window could not open.";
constexpr std::string_view kNoInput = "Native input unavailable.";
constexpr std::string_view kNoOutput = "Native output unavailable.";
constexpr std::string_view kFormUnavailable = "Native form unavailable.";
constexpr std::string_view kTooLong = "The credential fields are too long.";
constexpr std::string_view kWindowFailed = "The native credential window failed.";
constexpr std::string_view kInvalidResponse = "The native credential response was invalid.";
constexpr std::string_view kUnexpectedField = "Unexpected credential field.";

constexpr std::size_t kMaxFields = 10;
constexpr std::size_t kMaxLabelBytes = 100;
constexpr std::size_t kMaxValueBytes = 16384;
// One byte past the largest answer taken: reading stops there.
constexpr std::size_t kAnswerReadLimit = 65537;

// The only keys a window may ask for; fields_supported refuses any other.
constexpr std::array<std::string_view, 10> kFormKeys = {"api_key",   "api_secret", "access_token", "client_id",
                                                        "app_id",    "local_ip",   "public_ip",    "mac_address",
                                                        "api_session", "request_token"};

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

// At most kMaxFields fields, each with a distinct key from kFormKeys, so ten fields can cover
// every key once.
bool fields_supported(const std::vector<Field>& fields) {
  if (fields.empty() || fields.size() > kMaxFields) return false;
  std::set<std::string_view> keys;
  for (const auto& field : fields) {
    if (std::find(kFormKeys.begin(), kFormKeys.end(), field.key) == kFormKeys.end()) return false;
    // The window answers one value per key: a repeated key could not be answered.
    if (!keys.insert(field.key).second) return false;
    // Labels are bounded here because the window shows them and validation messages repeat them.
    if (field.label.empty() || field.label.size() > kMaxLabelBytes || has_control_character(field.label)) return false;
  }
  return true;
}

// The form lock: windows open strictly one at a time across every caller.
AsyncMutex& form_lock() {
  // A function-local static, created on first use and shared by every CredentialForm.
  static AsyncMutex lock;
  return lock;
}

// Copies the host's environment, drops any existing kFormParentVariable entry and appends one set
// to this process id, so the helper sees exactly one.
std::vector<std::string> form_environment() {
  const std::string prefix = std::string(kFormParentVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with(prefix)) continue;
    environment.emplace_back(*entry);
  }
  environment.push_back(prefix + std::to_string(::getpid()));
  return environment;
}

using Exchanged = std::expected<std::string, std::string>;

// Writes the request and closes the window's input; ends only on a failure,
// so the reading side decides the race.
boost::asio::awaitable<Exchanged> send_request(platform::PipedChild& child, const std::string& request) {
  boost::system::error_code error;
  co_await boost::asio::async_write(child.input(), boost::asio::buffer(request),
                                    boost::asio::redirect_error(boost::asio::use_awaitable, error));
  if (error) co_return failure(kFormUnavailable);
  // Closing the pipe gives the helper end-of-file, which marks the request as complete.
  child.input().close(error);
  // A timer that never expires keeps a successful write from ending the race. The race then
  // resolves through read_answer, and this side is cancelled.
  boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor,
                                    std::chrono::steady_clock::time_point::max());
  co_await forever.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
  co_return failure(kFormUnavailable);
}

// Reads the answer to its end, at most one byte past the limit, then waits
// until the window's process has ended.
boost::asio::awaitable<Exchanged> read_answer(platform::PipedChild& child) {
  std::string answer;
  std::array<char, 8192> buffer{};
  for (;;) {
    // Each read asks for no more than the bytes left before the limit. For example, with 65536
    // bytes already read, room is 1, and reading that byte reaches 65537 and fails as too long.
    const std::size_t room = std::min(buffer.size(), kAnswerReadLimit - answer.size());
    boost::system::error_code error;
    const std::size_t got = co_await child.output().async_read_some(
        boost::asio::buffer(buffer.data(), room), boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error == boost::asio::error::eof) break;
    if (error) co_return failure(kFormUnavailable);
    answer.append(buffer.data(), got);
    if (answer.size() >= kAnswerReadLimit) co_return failure(kTooLong);
  }
  // The answer counts only after the process has ended. A failed wait is reported as unavailable.
  const bool ended = co_await child.wait_ended();
  if (!ended) co_return failure(kFormUnavailable);
  co_return answer;
}

boost::asio::awaitable<Exchanged> exchange(platform::PipedChild& child, const std::string& request) {
  using namespace boost::asio::experimental::awaitable_operators;
  // Whichever side finishes first decides. send_request can only finish with a failure, so a
  // successful answer always comes through read_answer.
  auto raced = co_await (send_request(child, request) || read_answer(child));
  Exchanged outcome = raced.index() == 0 ? std::get<0>(std::move(raced)) : std::get<1>(std::move(raced));
  co_return outcome;
}

// Ends once the flag is set, looking at it every poll interval.
boost::asio::awaitable<void> cancel_seen(CancelFlag cancel, std::chrono::milliseconds poll) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // The flag is checked before the first wait, so a flag that is already set ends this at once.
  while (!cancel->load()) {
    timer.expires_after(poll);
    boost::system::error_code error;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    // Any timer error ends this side, and the caller then treats it as a cancel.
    if (error) co_return;
  }
}

// The path must name a regular file this process may execute. An empty path, which beside_host
// gives when the executable cannot be resolved, fails.
bool is_runnable_file(const std::filesystem::path& program) {
  struct stat info {};
  return !program.empty() && ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

// All or nothing: any entry that is not an object with a string key, a string label and a boolean
// required rejects the whole list. An empty array yields an empty list.
std::optional<std::vector<Field>> read_fields(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<Field> fields;
  for (const auto& entry : value) {
    if (!entry.is_object()) return std::nullopt;
    const auto key = entry.find("key");
    const auto label = entry.find("label");
    const auto required = entry.find("required");
    if (key == entry.end() || !key->is_string() || label == entry.end() || !label->is_string() ||
        required == entry.end() || !required->is_boolean()) {
      return std::nullopt;
    }
    fields.push_back({key->get<std::string>(), label->get<std::string>(), required->get<bool>()});
  }
  return fields;
}

std::string form_request_text(std::string_view title, const std::vector<Field>& fields) {
  nlohmann::json request = nlohmann::json::object();
  request["fields"] = nlohmann::json::array();
  for (const auto& field : fields) {
    request["fields"].push_back({{"key", field.key}, {"label", field.label}, {"required", field.required}});
  }
  request["title"] = std::string(title);
  // error_handler_t::replace substitutes invalid UTF-8 in labels or the title instead of throwing.
  return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<nlohmann::json, std::string> validate_form_response(const nlohmann::json& answer,
                                                                   const std::vector<Field>& fields) {
  // Every key in the answer must be one that was asked for; an extra key fails even if its value
  // is empty.
  for (const auto& [key, value] : answer.items()) {
    const bool requested = std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
    if (!requested) return failure(kUnexpectedField);
  }
  nlohmann::json result = nlohmann::json::object();
  for (const auto& field : fields) {
    const auto found = answer.find(field.key);
    // A missing or non-string value counts as empty, so it passes only for an optional field.
    const std::string raw = found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
    // Trimming comes before the length and control checks, so surrounding white space neither
    // counts toward 16384 bytes nor is stored.
    const std::string_view value = text::trim_white_space(raw);
    const bool invalid = value.size() > kMaxValueBytes || has_control_character(value);
    // The message uses the field's label; for example, a label of "API key" gives "Enter a valid
    // API key.".
    if (invalid || (value.empty() && field.required)) return failure("Enter a valid " + field.label + ".");
    // Empty optional fields are left out of the result rather than stored as empty strings.
    if (value.empty()) continue;
    result[field.key] = std::string(value);
  }
  return result;
}

CredentialForm::CredentialForm(std::filesystem::path program, std::chrono::milliseconds cancel_poll)
    : program_(std::move(program)), cancel_poll_(cancel_poll) {}

CredentialForm CredentialForm::beside_host() {
  std::error_code error;
  // The helper is looked for in the directory of the resolved executable. If /proc/self/exe cannot
  // be read, the empty path makes ask report the window as unavailable.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return CredentialForm(error ? std::filesystem::path() : self.parent_path() / kFormProgramName);
}

boost::asio::awaitable<FormOutcome> CredentialForm::ask(std::string title, std::vector<Field> fields,
                                                        CancelFlag cancel) const {
  using namespace boost::asio::experimental::awaitable_operators;
  // Checked before taking the lock, so an unsupported request never waits behind another window.
  if (!fields_supported(fields)) co_return failure(kFieldsNotSupported);
  // Held until the answer is known; a dropped call releases it with its frame.
  AsyncMutex::Guard guard = co_await form_lock().lock();
  // A cancel that arrived while waiting for the lock ends the call without launching anything.
  if (cancel->load()) co_return std::nullopt;
  if (!is_runnable_file(program_)) co_return failure(kUnavailable);

  platform::LaunchOptions options;
  options.argv = {program_.string()};
  options.environment = form_environment();
  auto executor = co_await boost::asio::this_coro::executor;
  auto child = platform::launch_piped_child(executor, std::move(options));
  if (!child) {
    switch (child.error().kind) {
      case platform::PipedLaunchFailure::NoInputPipe: co_return failure(kNoInput);
      case platform::PipedLaunchFailure::NoOutputPipe: co_return failure(kNoOutput);
      default: co_return failure(kCouldNotOpen);
    }
  }

  const std::string request = form_request_text(title, fields);
  // Index 0 holds the exchange's outcome; index 1 means the cancel was seen first.
  auto raced = co_await (exchange(*child, request) || cancel_seen(cancel, cancel_poll_));
  // The window has normally exited already; only its status is collected.
  const auto status = child->kill_and_reap();
  if (raced.index() == 1) co_return std::nullopt;
  Exchanged answer = std::get<0>(std::move(raced));
  // An exchange failure is reported ahead of any problem with the exit status.
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (!status) co_return failure(kFormUnavailable);
  // Only exit code 0 counts; an empty exit code fails as well.
  if (platform::exit_code(*status) != std::optional<int>(0)) co_return failure(kWindowFailed);

  auto parsed = json::parse_bounded(*answer);
  // Besides an object, only null is accepted, and null yields no result below.
  if (!parsed || !(parsed->is_null() || parsed->is_object())) co_return failure(kInvalidResponse);
  // A cancel that arrived while the user pressed Continue still wins.
  if (cancel->load() || parsed->is_null()) co_return std::nullopt;
  auto validated = validate_form_response(*parsed, fields);
  if (!validated) co_return std::unexpected(std::move(validated.error()));
  co_return std::optional<nlohmann::json>(std::move(*validated));
}

}  // namespace corvane::brokers
