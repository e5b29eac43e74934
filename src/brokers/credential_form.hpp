#pragma once
// The native credential window: broker secrets are typed into a small window
// of the program corvane-credential-form rather than into the web view. The
// host writes {"fields":[...],"title":...} to the program's standard input and
// reads null (cancelled) or an object of the entered values from its output.
// One window at a time in the whole process; a cancelled attempt kills the
// window within a poll interval, and a dropped call kills it too.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/attempt_registry.hpp"

namespace corvane::brokers {

struct Field {
  std::string key;
  std::string label;
  bool required = false;
};

inline constexpr std::string_view kFieldsNotSupported = "These credential fields are not supported.";
inline constexpr std::string_view kFormProgramName = "corvane-credential-form";
// The program's environment names the host, so the window can check its parent.
inline constexpr std::string_view kFormParentVariable = "CORVANE_FORM_PARENT";

// The entered values (only requested keys, trimmed, optional empties left
// out); nothing when the user or the attempt cancelled; or the failure's text.
using FormOutcome = std::expected<std::optional<nlohmann::json>, std::string>;

// A list of Field from JSON: an array of objects each with a string "key", a
// string "label" and a boolean "required" (other members ignored). None when
// the value is anything else.
std::optional<std::vector<Field>> read_fields(const nlohmann::json& value);

// The request text written to the window, byte for byte.
std::string form_request_text(std::string_view title, const std::vector<Field>& fields);

// Checks an answered object against the requested fields.
std::expected<nlohmann::json, std::string> validate_form_response(const nlohmann::json& answer,
                                                                   const std::vector<Field>& fields);

class CredentialForm {
 public:
  explicit CredentialForm(std::filesystem::path program,
                          std::chrono::milliseconds cancel_poll = std::chrono::milliseconds(100));

  // corvane-credential-form in the directory of the running executable.
  static CredentialForm beside_host();

  // native_credential_form. Waits without limit for the user (and for a window
  // of another call to close). Run it on a runtime worker: the window dies
  // with the thread that started it.
  boost::asio::awaitable<FormOutcome> ask(std::string title, std::vector<Field> fields, CancelFlag cancel) const;

 private:
  std::filesystem::path program_;
  std::chrono::milliseconds cancel_poll_;
};

}  // namespace corvane::brokers
