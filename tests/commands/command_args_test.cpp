// Argument reading against the command table: the shell's two argument errors,
// the null, integer and overflow rules, and strict records.
#include <gtest/gtest.h>

#include "json/args_json.hpp"
#include "commands/command_args.hpp"
#include "commands/command_table.hpp"

namespace corvane::commands {
namespace {

// Gtest's fatal ASSERT macros compile only in functions that return void, so this helper uses
// EXPECT. Each caller must therefore pass a command the table knows and well-formed JSON, because
// the spec and the parse result are dereferenced even after a failed check.
std::expected<CommandArgs, std::string> read(std::string_view command, std::string_view args_json) {
  const auto* spec = find_command(command);
  EXPECT_NE(spec, nullptr) << command;
  auto parsed = parse_command_args(args_json);
  EXPECT_TRUE(parsed.has_value()) << args_json << ": " << (parsed ? "" : parsed.error());
  return read_command_args(*spec, *parsed);
}

// One refused call. Only the start of the error is compared, so a prefix ending in ": " matches
// whatever detail the converter adds after it.
struct RefusedCase {
  std::string command;
  std::string args;
  std::string error_prefix;
};

// Each RefusedCase in the list below runs as its own test instance.
class RefusedArguments : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArguments, AnswerTheShellError) {
  const auto& c = GetParam();
  const auto result = read(c.command, c.args);
  ASSERT_FALSE(result.has_value()) << c.args;
  // With position 0, substr never throws and clamps the count to the string's length. A shorter
  // error therefore fails the comparison instead of aborting the test.
  EXPECT_EQ(result.error().substr(0, c.error_prefix.size()), c.error_prefix) << result.error();
}

// For requestId, even 1.0 and 1e3, whose values are whole, are refused, so an integer must be
// written as plain digits. 18446744073709551616 is 2^64, one more than the largest value accepted
// further down.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedArguments,
    testing::Values(
        // The first missing key in table order is the one reported.
        RefusedCase{"secret_set", R"({"name":"n","value":"v"})", "command secret_set missing required key scope"},
        RefusedCase{"secret_set", R"({})", "command secret_set missing required key scope"},
        RefusedCase{"secret_set", R"({"scope":"llm"})", "command secret_set missing required key name"},
        // A required null is a wrong type, not a missing key.
        RefusedCase{"secret_set", R"({"scope":null,"name":"n","value":"v"})",
                    "invalid args `scope` for command `secret_set`: invalid type: null"},
        RefusedCase{"speech_stop", R"({"requestId":"7"})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":-1})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":1.5})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":1.0})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":1e3})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":1e400})", "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"speech_stop", R"({"requestId":18446744073709551616})",
                    "invalid args `requestId` for command `speech_stop`: "},
        RefusedCase{"core_request", R"({"operation":"x","requestId":-1})",
                    "invalid args `requestId` for command `core_request`: "},
        // An optional argument that is present and not null must convert.
        RefusedCase{"core_request", R"({"operation":"x","requestId":1.5})",
                    "invalid args `requestId` for command `core_request`: "},
        // A number too large for a double refuses even an argument of any JSON type.
        RefusedCase{"core_request", R"({"operation":"x","body":{"a":[1e400]}})",
                    "invalid args `body` for command `core_request`: "},
        RefusedCase{"tray_popover_fit", R"({"height":"500"})", "invalid args `height` for command `tray_popover_fit`: "},
        RefusedCase{"secret_status", R"({"scope":"llm","names":["a",1]})",
                    "invalid args `names` for command `secret_status`: "},
        RefusedCase{"secret_set_many", R"({"scope":"llm","values":{"A":1}})",
                    "invalid args `values` for command `secret_set_many`: "},
        RefusedCase{"secret_set_enabled", R"({"scope":"llm","name":"n","enabled":"true"})",
                    "invalid args `enabled` for command `secret_set_enabled`: "},
        RefusedCase{"menu_state_set",
                    R"({"state":{"shell":true,"onNews":false,"voiceOpen":false,"voiceAvailable":true,"canZoomIn":true,"canZoomOut":true}})",
                    "invalid args `state` for command `menu_state_set`: missing field `zoomIsIdentity`"},
        RefusedCase{"menu_state_set",
                    R"({"state":{"shell":true,"shell":true,"onNews":false,"voiceOpen":false,"voiceAvailable":true,"canZoomIn":true,"canZoomOut":true,"zoomIsIdentity":true}})",
                    "invalid args `state` for command `menu_state_set`: duplicate field"},
        RefusedCase{"menu_state_set",
                    R"({"state":{"shell":1,"onNews":false,"voiceOpen":false,"voiceAvailable":true,"canZoomIn":true,"canZoomOut":true,"zoomIsIdentity":true}})",
                    "invalid args `state` for command `menu_state_set`: invalid type: integer `1`, expected a boolean"},
        RefusedCase{"menu_state_set", R"({"state":null})", "invalid args `state` for command `menu_state_set`: "},
        RefusedCase{"tray_mirror_set", R"({"snapshot":[1]})", "invalid args `snapshot` for command `tray_mirror_set`: "}));

// Null and missing are treated alike for optional keys. A required key typed as any JSON value
// takes null as a value, while a required text key refuses it.
TEST(AcceptedArguments, FollowTheTypesOfTheTable) {
  auto activate = read("llm_provider_activate", R"({"provider":"p","model":"m","baseUrl":null})");
  ASSERT_TRUE(activate.has_value()) << activate.error();
  EXPECT_FALSE(activate->optional_text("baseUrl").has_value()) << "a null optional is absent";
  auto without = read("llm_provider_activate", R"({"provider":"p","model":"m"})");
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->optional_text("baseUrl").has_value());

  auto fit = read("tray_popover_fit", R"({"height":212.5})");
  ASSERT_TRUE(fit.has_value()) << fit.error();
  EXPECT_DOUBLE_EQ(fit->f64("height"), 212.5);

  // 18446744073709551615 is 2^64 − 1, the top of the u64 range; the refused case one above it sits
  // just past the edge.
  auto stop = read("speech_stop", R"({"requestId":18446744073709551615})");
  ASSERT_TRUE(stop.has_value()) << stop.error();
  EXPECT_EQ(stop->u64("requestId"), 18446744073709551615ull);

  // A null requestId reads as absent. An absent body is also empty, while query comes back as the
  // object that was sent.
  auto request = read("core_request", R"({"operation":"health.get","requestId":null,"query":{"q":1}})");
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_FALSE(request->optional_u64("requestId").has_value());
  EXPECT_EQ(request->optional_json("query")->at("q"), 1);
  EXPECT_FALSE(request->optional_json("body").has_value());

  // A required argument of any JSON type accepts null.
  auto preview = read("plugin_preview", R"({"body":null})");
  ASSERT_TRUE(preview.has_value()) << preview.error();
  EXPECT_TRUE(preview->json("body").is_null());

  // A repeated top-level key keeps its last value; unknown keys are ignored.
  auto repeated = read("secret_set", R"({"scope":"a","name":"n","value":"v","scope":"llm","extra":[1e400]})");
  ASSERT_TRUE(repeated.has_value()) << repeated.error();
  EXPECT_EQ(repeated->text("scope"), "llm");

  // The record refuses missing and duplicate fields, as the refused cases show, but the extra
  // field "later" is let through.
  auto menu = read("menu_state_set",
                   R"({"state":{"shell":true,"onNews":false,"voiceOpen":false,"voiceAvailable":true,"canZoomIn":true,"canZoomOut":true,"zoomIsIdentity":true,"later":1}})");
  EXPECT_TRUE(menu.has_value()) << menu.error();

  // A map's values must all be strings; {"A":1} is refused in the list above.
  auto many = read("secret_set_many", R"({"scope":"llm","values":{"A":"1","B":"2"}})");
  ASSERT_TRUE(many.has_value()) << many.error();
  EXPECT_EQ(many->text_map("values").at("B"), "2");
}

TEST(ArgumentText, IsStrictJson) {
  // Each text breaks one rule: empty input, a top level that is not an object, a truncated value,
  // a trailing comma, a leading zero, a bad escape, a raw control character, a lone surrogate, a
  // byte that is not valid UTF-8, text after the object, or a misspelled literal.
  for (const char* bad : {"", "[]", "null", "{", R"({"a":})", R"({"a":1,})", R"({"a":01})", R"({"a":"\x"})",
                          "{\"a\":\"\x01\"}", R"({"a":"\ud800"})", "{\"a\":\"\xff\"}", R"({} x)", R"({"a":tru})"}) {
    EXPECT_FALSE(parse_command_args(bad).has_value()) << bad;
  }
  auto text = parse_command_args(R"({"s":"quote\" <\/script> \u2028 \ud83d\ude00"})");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(text->at("s").value.get<std::string>(), "quote\" </script> \u2028 \U0001F600");

  // has_overflow marks a number past a double's range. 1e-400 underflows to zero instead, so it is
  // not flagged.
  auto tiny = parse_command_args(R"({"x":1e-400})");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_FALSE(tiny->at("x").has_overflow) << "a number too small rounds to zero, which a double holds";

  // This text is well formed but nests 1000 arrays deep, and the parser refuses it.
  std::string deep = R"({"x":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_FALSE(parse_command_args(deep).has_value());
}

// Lookup is exact: a case change or a trailing space finds nothing, and so does the empty name.
TEST(CommandTable, MatchesNamesExactly) {
  EXPECT_EQ(command_table().size(), 71u);
  EXPECT_NE(find_command("core_status"), nullptr);
  EXPECT_EQ(find_command("Core_status"), nullptr);
  EXPECT_EQ(find_command("core_status "), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
  std::size_t sync = 0;
  // Each bool adds 0 or 1, which counts the commands marked Sync.
  for (const auto& spec : command_table()) sync += spec.mode == CommandMode::Sync;
  // broker_auth_cancel runs as a task: it may wait for a credential save, and
  // the window must not wait with it.
  EXPECT_EQ(sync, 7u);
  EXPECT_EQ(find_command("broker_auth_cancel")->mode, CommandMode::Async);
}

}  // namespace
}  // namespace corvane::commands
