// LLM_PROVIDER from the data directory's .env file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "secrets/core_env.hpp"
#include "support/temp_dir.hpp"

namespace corvane::secrets {
namespace {

TEST(CoreEnv, LinesAndQuotes) {
  struct Case {
    const char* text;
    std::optional<std::string> provider;
  };
  const Case cases[] = {
      {"LLM_PROVIDER=openai\n", "openai"},
      {"export LLM_PROVIDER='anthropic'\n", "anthropic"},
      {"export \t LLM_PROVIDER = \"gemini\" \r\n", "gemini"},
      {"LLM_PROVIDER=openai\nLLM_PROVIDER=anthropic", "anthropic"},
      {"LLM_PROVIDER=openai\nLLM_PROVIDER=\n", std::nullopt},
      {"LLM_PROVIDER=openai\nLLM_PROVIDER=''\n", std::nullopt},
      {"LLM_PROVIDER=\"open", "\"open"},
      {"LLM_PROVIDER='x\"", "'x\""},
      {"# LLM_PROVIDER=commented\n", std::nullopt},
      {"llm_provider=lower\n", std::nullopt},
      {"LLM_PROVIDER\n", std::nullopt},
      {"OTHER=1\nLLM_PROVIDER=a=b\n", "a=b"},
      {"\u00a0LLM_PROVIDER=spaced\u3000\n", "spaced"},
      {"exportLLM_PROVIDER=x\n", std::nullopt},
      {"", std::nullopt},
  };
  // Per the cases: the last assignment wins, and an empty or empty-quoted value clears it. An
  // unmatched quote stays literal and the name is case-sensitive. The value runs from the first
  // "=", Unicode spaces and CR are trimmed, and "export" needs whitespace after it.
  for (const auto& c : cases) EXPECT_EQ(llm_provider_from_env_text(c.text), c.provider) << c.text;
}

class CoreEnvFile : public testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path file() const { return dir.path() / ".env"; }
  // Binary mode keeps the bytes exact, so the invalid and split-character inputs below reach the
  // file as given.
  void write(const std::string& bytes) { std::ofstream(file(), std::ios::binary) << bytes; }
};

TEST_F(CoreEnvFile, ReadsARegularFileAndFollowsLinks) {
  write("LLM_PROVIDER=openai\n");
  EXPECT_EQ(read_llm_provider_default(file()), "openai");
  std::filesystem::create_symlink(file(), dir.path() / "link");
  EXPECT_EQ(read_llm_provider_default(dir.path() / "link"), "openai");
}

TEST_F(CoreEnvFile, AnythingUnreadableMeansNoDefault) {
  EXPECT_EQ(read_llm_provider_default(file()), std::nullopt);  // missing
  std::filesystem::create_directory(file());
  EXPECT_EQ(read_llm_provider_default(file()), std::nullopt);  // a directory
  std::filesystem::remove(file());
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(read_llm_provider_default(file()), std::nullopt);  // a FIFO never blocks the read
  std::filesystem::remove(file());
  // One bad byte rejects the whole file, not just its line.
  write("LLM_PROVIDER=\xff\n");
  EXPECT_EQ(read_llm_provider_default(file()), std::nullopt);  // not UTF-8
}

TEST_F(CoreEnvFile, OnlyTheFirstMebibyteIsRead) {
  // The limit cuts a two-byte character in half: the bytes read are not UTF-8.
  write("LLM_PROVIDER=openai\n" + std::string(kEnvFileReadLimit - 21, '#') + "\u00e9");
  // The first line is 20 bytes and the filler is limit−21, so "é" starts at byte limit−1 and only
  // its first byte falls inside the limit.
  EXPECT_EQ(read_llm_provider_default(file()), std::nullopt);
  // A line after the limit is never seen.
  write("LLM_PROVIDER=openai\n#" + std::string(kEnvFileReadLimit, 'x') + "\nLLM_PROVIDER=late\n");
  // The 21 leading bytes plus limit x's put the limit inside the comment line. The late line then
  // lies wholly past it, and openai stands.
  EXPECT_EQ(read_llm_provider_default(file()), "openai");
}

}  // namespace
}  // namespace corvane::secrets
