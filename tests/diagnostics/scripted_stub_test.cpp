// The stub's test mode as other tests use it, the account service client
// against it, and the account-stub executable controlled over HTTP.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/acceptance_config.hpp"
#include "auth/account_api.hpp"
#include "auth/account_texts.hpp"
#include "raw_client.hpp"
#include "scripted_account_stub.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using auth::AccountHttpConfig;
using auth::post_json_blocking;

// A two-second limit and a 1 MiB body cap; the failure rows below rely on these values.
const AccountHttpConfig kShort{2s, 1024 * 1024};

// For each path, queued replies answer first and the default repeats after them. reset clears
// both, along with the recorded requests, and the path then falls back to the stub's fixed 200
// answer.
TEST(ScriptedStub, QueuedRepliesThenTheDefaultThenTheFixedAnswer) {
  ScriptedAccountStub stub;
  stub.push("/v1/auth/session", StubReply::json(500, {{"error", "first"}}));
  stub.set_default("/v1/auth/session", StubReply::empty(401));
  const auto url = stub.base() + "/v1/auth/session";
  EXPECT_EQ(post_json_blocking(url, "{}", kShort)->status, 500);
  EXPECT_EQ(post_json_blocking(url, "{}", kShort)->status, 401);
  EXPECT_EQ(post_json_blocking(url, "{}", kShort)->status, 401);
  stub.reset();
  const auto fixed = post_json_blocking(url, R"({"token":"x"})", kShort);
  EXPECT_EQ(fixed->status, 200);
  EXPECT_EQ(fixed->body["email"], "acceptance@localhost");

  const auto recorded = stub.requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].json, nlohmann::json({{"token", "x"}}));
  // The client must send a JSON content type and no Expect header.
  bool json_type = false;
  bool expect_header = false;
  for (const auto& [name, value] : recorded[0].headers) {
    json_type |= name == "Content-Type" && value == "application/json";
    expect_header |= name == "Expect";
  }
  EXPECT_TRUE(json_type);
  EXPECT_FALSE(expect_header);
}

// In stateful mode, only issued tokens are live. Logout revokes that one token, while delete ends
// every session of the account (a1 and a2) and leaves b1 alive. A dead token then gets 401.
TEST(ScriptedStub, StatefulServiceKnowsLiveTokens) {
  ScriptedAccountStub stub;
  stub.set_stateful(true);
  const auto a1 = stub.issue_token({"a@example.test", "email"});
  const auto a2 = stub.issue_token({"a@example.test", "email"});
  const auto b1 = stub.issue_token({"b@example.test", "google"});
  auto status = [&](const char* path, const std::string& token) {
    return post_json_blocking(stub.base() + path, nlohmann::json({{"token", token}}).dump(), kShort)->status;
  };
  EXPECT_EQ(status("/v1/auth/session", a1), 200);
  EXPECT_EQ(status("/v1/auth/session", "unknown"), 401);
  EXPECT_EQ(status("/v1/auth/logout", a1), 204);
  EXPECT_EQ(status("/v1/auth/logout", a1), 401) << "a revoked token is dead";
  EXPECT_EQ(status("/v1/auth/delete", a2), 204);
  EXPECT_FALSE(stub.is_live(a2));
  EXPECT_TRUE(stub.is_live(b1)) << "only the deleted account's sessions end";
  EXPECT_EQ(status("/v1/auth/delete", a2), 401);
}

// Any non-empty email signs in as itself with provider "email". An empty email gets 400, and a
// reset request gets 202.
TEST(ScriptedStub, StatefulServiceSignsInAnyEmailAsItself) {
  ScriptedAccountStub stub;
  stub.set_stateful(true);
  auto post = [&](const char* path, const nlohmann::json& body) {
    return *post_json_blocking(stub.base() + path, body.dump(), kShort);
  };
  const auto signed_in = post("/v1/auth/password", {{"intent", "signin"}, {"email", "new.user@example.test"}, {"password", "x"}});
  ASSERT_EQ(signed_in.status, 200);
  EXPECT_EQ(signed_in.body["email"], "new.user@example.test");
  const auto session = post("/v1/auth/session", {{"token", signed_in.body["token"]}});
  EXPECT_EQ(session.status, 200);
  EXPECT_EQ(session.body["email"], "new.user@example.test") << "the session check answers the account signed in";
  EXPECT_EQ(session.body["provider"], "email");
  EXPECT_EQ(post("/v1/auth/password", {{"intent", "signin"}, {"email", ""}, {"password", "x"}}).status, 400);
  EXPECT_EQ(post("/v1/auth/password", {{"intent", "reset"}, {"email", "new.user@example.test"}}).status, 202);
}

// A failure before any status gives kUnreachableText. After a status, the status is kept and the
// body is null when it was cut short, over the cap, empty or not JSON. The over-cap body is 1 MiB
// of 'a' plus two quotes, just past kShort's cap.
TEST(AccountClient, FailuresBeforeAndAfterTheStatus) {
  ScriptedAccountStub stub;
  const auto url = stub.base() + "/v1/auth/x";
  struct Row {
    const char* name;
    StubReply reply;
    std::optional<int> status;  // nothing: "could not be reached"
  };
  const std::vector<Row> rows = {
      {"closed without a reply", StubReply::close_without_reply(), std::nullopt},
      {"no answer within the limit", StubReply::hang(), std::nullopt},
      {"body cut short by the limit", StubReply::head_then_stall(200, 10), 200},
      {"body over the cap", StubReply::raw(200, "\"" + std::string(1024 * 1024, 'a') + "\""), 200},
      {"empty body", StubReply::empty(204), 204},
      {"not JSON", StubReply::raw(500, "oops"), 500},
  };
  // Each row queues one reply and posts once, so no reply is left over for the next row.
  for (const auto& row : rows) {
    stub.push("/v1/auth/x", row.reply);
    const auto reply = post_json_blocking(url, "{}", kShort);
    if (!row.status) {
      ASSERT_FALSE(reply) << row.name;
      EXPECT_EQ(reply.error(), auth::kUnreachableText) << row.name;
      continue;
    }
    ASSERT_TRUE(reply) << row.name << ": " << reply.error();
    EXPECT_EQ(reply->status, *row.status) << row.name;
    EXPECT_EQ(reply->body, nullptr) << row.name;
  }
  // A quoted string of 1000 'a' is under the cap and is read as a JSON string.
  stub.push("/v1/auth/x", StubReply::raw(200, "\"" + std::string(1000, 'a') + "\""));
  EXPECT_EQ(post_json_blocking(url, "{}", kShort)->body, std::string(1000, 'a')) << "a body under the cap is read";
}

TEST(AccountClient, PlainHttpOnlyToLoopbackAndTheOverrideOnlyInAcceptanceMode) {
  for (const char* base : {"http://127.0.0.1:8080", "http://127.0.0.1:1", "http://127.0.0.1:65535"}) {
    EXPECT_TRUE(auth::is_loopback_http_base(base)) << base;
  }
  // Refused: port 0, 65536 or 080, a missing port, a trailing slash, localhost, https, a user-info
  // suffix, and any other host.
  for (const char* base : {"http://127.0.0.1:0", "http://127.0.0.1:65536", "http://127.0.0.1:80/", "http://127.0.0.1",
                           "http://127.0.0.1:080", "http://localhost:80", "https://127.0.0.1:80",
                           "http://127.0.0.1:80@evil.example", "http://10.0.0.1:80"}) {
    EXPECT_FALSE(auth::is_loopback_http_base(base)) << base;
  }
  // Precondition: the process is not in acceptance mode; the override is refused only outside it.
  ASSERT_FALSE(acceptance::acceptance_config() && acceptance::acceptance_config()->has_value());
  EXPECT_FALSE(auth::set_account_api_base_override("http://127.0.0.1:8080"));
  EXPECT_EQ(auth::account_api_base(), auth::built_in_account_api_base());
  EXPECT_TRUE(auth::built_in_account_api_base().starts_with("https://"));
  // A plain-http address anywhere else is refused before anything is sent.
  for (const char* url : {"http://localhost:1/v1/auth/session", "http://127.0.0.1:1@localhost:2/v1/auth/session"}) {
    // The user-info form would reach host localhost, so it is refused like plain localhost.
    EXPECT_EQ(post_json_blocking(url, "{}", kShort).error(), auth::kUnreachableText) << url;
  }
}

// The executable prints its address, serves, and is controlled over HTTP.
TEST(AccountStubProgram, ScriptedOverHttpByAnotherProcess) {
  int to_child[2];
  int from_child[2];
  // With O_CLOEXEC the child keeps only the ends that dup2 puts on its stdin and stdout, because
  // dup2's copies do not carry the flag.
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  const auto program = (bin_dir() / "account-stub").string();
  const pid_t pid = ::fork();
  // The child branch uses _exit(127) if execl fails, so the parent's test code never runs in the
  // child.
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  std::string line;
  char c;
  while (::read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  ASSERT_TRUE(auth::is_loopback_http_base(line)) << line;

  // Control operations live under /__stub/ on the same server.
  auto control = [&](const char* operation, const nlohmann::json& body) {
    return post_json_blocking(line + "/__stub/" + operation, body.dump(), kShort);
  };
  // script queues replies for a path, and success answers 204.
  EXPECT_EQ(control("script", {{"path", "/v1/auth/password"},
                               {"replies", {{{"status", 202}, {"json", {{"message", "Check mail."}}}}}}})
                ->status,
            204);
  const auto reply = post_json_blocking(line + "/v1/auth/password", R"({"intent":"reset"})", kShort);
  EXPECT_EQ(reply->status, 202);
  EXPECT_EQ(reply->body, nlohmann::json({{"message", "Check mail."}}));
  const auto recorded = control("requests", nlohmann::json::object());
  ASSERT_EQ(recorded->body["requests"].size(), 1u);
  EXPECT_EQ(recorded->body["requests"][0]["json"], nlohmann::json({{"intent", "reset"}}));
  // A token issued before stateful mode is turned on is still known afterwards; the session check
  // answers its email.
  const auto issued = control("issue", {{"email", "c@example.test"}});
  EXPECT_EQ(control("stateful", {{"on", true}})->status, 204);
  EXPECT_EQ(post_json_blocking(line + "/v1/auth/session", nlohmann::json({{"token", issued->body["token"]}}).dump(),
                               kShort)
                ->body["email"],
            "c@example.test");

  ::close(to_child[1]);  // the program ends when its input closes
  int status = 0;
  // Closing the child's stdin ends it, and it must exit with status 0.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(from_child[0]);
}

}  // namespace
}  // namespace corvane::test
