// A host killed with SIGKILL leaves no speech program behind: the program's
// own parent-death signal ends it, which no fake program could show.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "support/child_process.hpp"
#include "support/speech_audio.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The children of `parent` whose command name is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name.substr(0, 15)) {
      found.push_back(std::stoi(pid_text));
    }
  }
  return found;
}

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

TEST(SpeechHostDeath, TheProgramDiesWithItsHost) {
  TempDir dir;
  // 60 s of speech, about 16 s of decoding: the program is surely still working when its host dies.
  const std::string sentence = spoken_pcm("what is the price of Tata Consultancy Services shares today");
  std::string pcm;
  while (pcm.size() < 1'920'000) pcm += sentence;
  pcm.resize(1'920'000);
  const auto pcm_file = dir.path() / "speech.pcm";
  std::ofstream(pcm_file, std::ios::binary) << pcm;

  ChildProcess host(bin_dir() / "speech_host_child",
                    {"speech_host_child", (bin_dir() / "corvane-speech").string(), pcm_file.string()},
                    {{"PATH", "/usr/bin:/bin"}}, dir.path());
  std::vector<pid_t> speech;
  ASSERT_TRUE(eventually([&] { return !(speech = children_named(host.pid(), "corvane-speech")).empty(); }, 60s))
      << "corvane-speech never started under its host";
  ASSERT_EQ(speech.size(), 1u);
  std::this_thread::sleep_for(500ms);  // well into the decoding
  ASSERT_FALSE(process_gone(speech[0]));

  host.send_signal(SIGKILL);
  ASSERT_TRUE(host.wait(60s)) << "the host outlived SIGKILL";
  EXPECT_TRUE(eventually([&] { return process_gone(speech[0]); }, 30s)) << "corvane-speech " << speech[0] << " outlived its host";
}

}  // namespace
}  // namespace corvane::test
