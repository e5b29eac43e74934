// test-browser: plays the system browser for tests of the loopback logins. A
// fake xdg-open at the head of PATH starts it with the address to open; what it
// does is the one line of the scenario file the test wrote:
//   nothing             record the address only
//   exit N              record it and end with status N
//   broker              GET the address without following it; when the answer
//                       redirects to http://127.0.0.1, GET that address and
//                       record the status, the bytes and how the stream ended
//   broker-rogue:A,B,…  the same, but first send each named rogue request to
//                       the redirect's listener and record what came back
// The record is one JSON object, written whole under a temporary name first.
//
// Usage: test-browser --scenario FILE --record FILE URL
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace {

// What one connection yielded: whether it connected, every byte read, and whether the stream ended
// in an orderly close or a reset; both flags stay false when the deadline or a poll failure ends
// the read.
struct Visit {
  bool connected = false;
  std::string bytes;
  bool closed = false;
  bool reset = false;
};

// Returns -1, closing any socket it made, when either the socket or the connect fails.
int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes (none for an idle visit) and reads until the peer ends the stream.
Visit visit(std::uint16_t port, const std::string& request) {
  Visit result;
  const int fd = connect_loopback(port);
  if (fd < 0) return result;
  result.connected = true;
  // The send result is ignored; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and an
  // empty request leaves the connection idle so only what the listener sends unprompted is read.
  if (!request.empty()) (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // One deadline covers the whole read, so each poll waits only for what remains of the 30
  // seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    // An interrupted recv is retried; data keeps the loop going, while 0 or any other error ends
    // it.
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      result.bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    result.closed = n == 0;
    result.reset = n < 0 && errno == ECONNRESET;
    break;
  }
  ::close(fd);
  return result;
}

nlohmann::json to_json(const Visit& visit) {
  return {{"connected", visit.connected}, {"bytes", visit.bytes}, {"closed", visit.closed}, {"reset", visit.reset}};
}

// `gap` lets a request carry two spaces between method and target; every request asks for
// keep-alive.
std::string request_line_for(const std::string& method, const std::string& target, const char* gap = " ") {
  return method + gap + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) test-browser\r\n"
         "Accept: text/html\r\nConnection: keep-alive\r\n\r\n";
}

// Replaces the value after the first "name=" up to the next '&' or the end: "/cb?code=x&state=y"
// with code and "" gives "/cb?code=&state=y". A target without the name comes back unchanged.
std::string replace_value(std::string target, const std::string& name, const std::string& value) {
  const auto start = target.find(name + "=");
  if (start == std::string::npos) return target;
  const auto value_start = start + name.size() + 1;
  const auto end = target.find('&', value_start);
  return target.replace(value_start, (end == std::string::npos ? target.size() : end) - value_start, value);
}

// The rogue request of that name for the real redirect target; nothing for an unknown name.
std::optional<std::string> rogue_request(const std::string& name, const std::string& target) {
  const auto mark = target.find('?');
  const std::string path = target.substr(0, mark);
  const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
  std::string state;
  // `state` keeps the whole "state=..." pair, so state-twice appends a second copy of it.
  if (const auto at = query.find("state="); at != std::string::npos) {
    state = query.substr(at, query.find('&', at) == std::string::npos ? std::string::npos : query.find('&', at) - at);
  }
  // The code parameter's name follows the path's ending: "/fyers" uses auth_code, "/kite"
  // request_token, anything else code.
  std::string code_name = path.ends_with("/fyers") ? "auth_code" : path.ends_with("/kite") ? "request_token" : "code";
  // Each name varies the real callback request: idle sends nothing, trailing-slash and
  // double-slash alter the path, escaped-slash prefixes "/x%2F..", post and two-spaces change the
  // request line, the rest change or add query values.
  if (name == "idle") return std::string();
  if (name == "state-twice") return request_line_for("GET", target + "&" + state);
  if (name == "error") return request_line_for("GET", target + "&error=access_denied");
  if (name == "trailing-slash") return request_line_for("GET", path + "/?" + query);
  if (name == "escaped-slash") return request_line_for("GET", "/x%2F.." + path + "?" + query);
  if (name == "double-slash") return request_line_for("GET", "/" + path + "?" + query);
  if (name == "post") return request_line_for("POST", target);
  if (name == "two-spaces") return request_line_for("GET", target, "  ");
  if (name == "empty-code") return request_line_for("GET", replace_value(target, code_name, ""));
  if (name == "tab-code") return request_line_for("GET", replace_value(target, code_name, "a%09b"));
  if (name == "wrong-state") return request_line_for("GET", replace_value(target, "state", std::string(64, '0')));
  return std::nullopt;
}

std::uint16_t loopback_port(const corvane::url::Url& address) {
  if (address.protocol() != "http:" || address.hostname() != "127.0.0.1" || !address.port_number()) return 0;
  return *address.port_number();
}

std::string target_of(const corvane::url::Url& address) {
  return address.pathname() + address.search();
}

bool write_record(const std::filesystem::path& file, const nlohmann::json& record) {
  const auto temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary);
    out << record.dump();
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  return !error;
}

int usage(const std::string& why) {
  std::fprintf(stderr, "test-browser: %s\nusage: test-browser --scenario FILE --record FILE URL\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> scenario_file;
  std::optional<std::filesystem::path> record_file;
  std::optional<std::string> address;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option without a following value falls to the "-" branch and is reported as unknown.
    if ((argument == "--scenario" || argument == "--record") && i + 1 < argc) {
      (argument == "--scenario" ? scenario_file : record_file) = argv[++i];
    } else if (argument.starts_with("-")) {
      return usage("unknown option: " + argument);
    } else if (!address) {
      address = argument;
    } else {
      return usage("more than one address");
    }
  }
  if (!scenario_file || !record_file || !address) return usage("missing arguments");

  std::string scenario = "nothing";
  // Only the first line counts; an unreadable scenario file keeps "nothing".
  if (std::ifstream in(*scenario_file); in) std::getline(in, scenario);
  nlohmann::json record = {{"address", *address}, {"scenario", scenario}};

  // The record is written first with its result ignored; "exit 3" then ends with status 3.
  if (scenario.starts_with("exit ")) {
    write_record(*record_file, record);
    return std::atoi(scenario.c_str() + 5);
  }
  if (scenario == "nothing") return write_record(*record_file, record) ? 0 : 1;

  std::vector<std::string> rogues;
  // Example: "broker-rogue:idle,post" yields ["idle", "post"]; nothing after the colon yields one
  // empty name, later refused as an unknown rogue request.
  if (scenario.starts_with("broker-rogue:")) {
    std::string list = scenario.substr(13);
    for (std::size_t start = 0; start <= list.size();) {
      const auto comma = list.find(',', start);
      rogues.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else if (scenario != "broker") {
    return usage("unknown scenario: " + scenario);
  }

  const auto login = corvane::url::parse(*address);
  if (!login || loopback_port(*login) == 0) {
    record["error"] = "the login address is not on 127.0.0.1";
    return write_record(*record_file, record) ? 0 : 1;
  }
  const auto page = visit(loopback_port(*login), request_line_for("GET", target_of(*login)));
  record["login"] = to_json(page);
  const auto head_end = page.bytes.find("\r\n\r\n");
  std::string location;
  // Scans header lines up to the blank line, a later Location line overriding an earlier one; with
  // no complete head the location stays empty and the redirect check fails.
  for (std::size_t at = 0; head_end != std::string::npos && at < head_end;) {
    const auto end = page.bytes.find("\r\n", at);
    const auto line = page.bytes.substr(at, end - at);
    if (line.starts_with("Location: ")) location = line.substr(10);
    at = end + 2;
  }
  const auto redirect = corvane::url::parse(location);
  if (!redirect || loopback_port(*redirect) == 0) {
    record["error"] = "no redirect to 127.0.0.1";
    return write_record(*record_file, record) ? 0 : 1;
  }
  const auto port = loopback_port(*redirect);
  const auto target = target_of(*redirect);
  nlohmann::json rogue_visits = nlohmann::json::array();
  // Each rogue request gets its own connection, in listed order, before the real callback, so the
  // callback record shows how the listener answers after them; an unknown name exits with status 2
  // and writes no record.
  for (const auto& name : rogues) {
    const auto request = rogue_request(name, target);
    if (!request) return usage("unknown rogue request: " + name);
    auto result = to_json(visit(port, *request));
    result["name"] = name;
    rogue_visits.push_back(result);
  }
  record["rogues"] = rogue_visits;
  record["callback"] = to_json(visit(port, request_line_for("GET", target)));
  return write_record(*record_file, record) ? 0 : 1;
}
