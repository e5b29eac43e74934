// Endpoint identities and the rule that a stored messaging credential must be
// entered again when its endpoint or operator changes.
#include <gtest/gtest.h>

#include "memory_vault.hpp"
#include "secrets/bindings.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {
namespace {

TEST(EndpointIdentity, ComparableForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"imap.example.com", "imap.example.com"},
      {"  IMAP.Example.COM.  ", "imap.example.com"},
      {"imap.example.com:993", "imap.example.com"},
      {"imaps://imap.example.com:993", "imap.example.com"},
      {"https://Matrix.Example.org/path?q=1", "matrix.example.org"},
      {"https://matrix.example.org./", "matrix.example.org"},
      {"http://[2001:DB8::1]:8448/", "[2001:db8::1]"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"[2001:db8::1]:993", "[2001:db8::1]"},
      {"[2001:db8::1", "[2001:db8::1"},
      {"2001:db8::1", "2001:db8::1"},
      {"mailto:ops@example.com", "mailto"},
      {"file:///etc/passwd", "file"},
      {"\u00a0irc.example.net\u3000", "irc.example.net"},
      {"irc.example.net...", "irc.example.net"},
      {"", ""},
  };
  // Per the cases: text is lower-cased, and ASCII and Unicode spaces are trimmed. Trailing dots,
  // the port, the scheme and the path are dropped. Brackets stay on IPv6, a bare IPv6 address is
  // not cut at a colon, and an unclosed bracket comes back as given. A scheme with no host part,
  // as with mailto or file, reduces to the scheme.
  for (const auto& [text, identity] : cases) EXPECT_EQ(endpoint_identity(text), identity) << text;
  // Distinct bracketed addresses must stay distinct; BracketedIpv6HostsDoNotShareAnIdentity
  // depends on this.
  EXPECT_NE(endpoint_identity("[2001:db8::1]"), endpoint_identity("[2001:db8::2]"));
}

class CredentialBindings : public testing::Test {
 protected:
  test::MemoryVault vault;
  // Values go under the "gateway/" prefix, the layout the Gateway scope is checked against below.
  void store(const std::string& name, const std::string& value) { vault.put("gateway/" + name, value); }
};

TEST_F(CredentialBindings, EndpointChanges) {
  store("EMAIL_IMAP_HOST", "imap.example.com");
  store("EMAIL_PASSWORD", "hunter2");
  const std::string changed =
      "EMAIL_IMAP_HOST changed; enter EMAIL_PASSWORD again in the same save so the stored one is not handed to "
      "someone else.";
  struct Case {
    std::map<std::string, std::string> submitted;
    std::expected<void, std::string> answer;
  };
  // Hosts with the same identity as the stored one pass. A new identity is refused unless the
  // password comes in the same save, even as an empty string. An SMTP host with nothing stored for
  // it still counts as a change while a password is stored. EMAIL_ENABLED is not an endpoint and
  // passes.
  const Case cases[] = {
      {{{"EMAIL_IMAP_HOST", "IMAP.example.com"}}, {}},
      {{{"EMAIL_IMAP_HOST", "imap.example.com."}}, {}},
      {{{"EMAIL_IMAP_HOST", "imaps://imap.example.com"}}, {}},
      {{{"EMAIL_IMAP_HOST", "imap.example.com:993"}}, {}},
      {{{"EMAIL_IMAP_HOST", "imap.elsewhere.com"}}, std::unexpected(changed)},
      {{{"EMAIL_IMAP_HOST", "imap.elsewhere.com"}, {"EMAIL_PASSWORD", "new"}}, {}},
      {{{"EMAIL_IMAP_HOST", "imap.elsewhere.com"}, {"EMAIL_PASSWORD", ""}}, {}},
      {{{"EMAIL_SMTP_HOST", "smtp.elsewhere.com"}}, std::unexpected(
          "EMAIL_SMTP_HOST changed; enter EMAIL_PASSWORD again in the same save so the stored one is not handed to "
          "someone else.")},
      {{{"EMAIL_ENABLED", "1"}}, {}},
  };
  // The trace prints the first submitted pair. The map is ordered, so for two-pair rows that is
  // the EMAIL_IMAP_HOST pair.
  for (const auto& c : cases) {
    EXPECT_EQ(check_credential_bindings(SecretScope::Gateway, c.submitted), c.answer)
        << c.submitted.begin()->first << "=" << c.submitted.begin()->second;
  }
  // Other scopes are never examined.
  EXPECT_TRUE(check_credential_bindings(SecretScope::Llm, {{"EMAIL_IMAP_HOST", "imap.elsewhere.com"}}));
}

TEST_F(CredentialBindings, FirstSaveAndEmptyCredentialsNeverBlock) {
  // With no stored credential, and then with a stored empty token, a changed endpoint passes, so
  // only a non-empty stored credential blocks.
  EXPECT_TRUE(check_credential_bindings(SecretScope::Gateway, {{"EMAIL_IMAP_HOST", "imap.example.com"}}));
  store("MATRIX_HOMESERVER", "https://matrix.example.org");
  store("MATRIX_ACCESS_TOKEN", "");
  EXPECT_TRUE(check_credential_bindings(SecretScope::Gateway, {{"MATRIX_HOMESERVER", "https://other.example.org"}}));
}

TEST_F(CredentialBindings, BracketedIpv6HostsDoNotShareAnIdentity) {
  store("IRC_SERVER", "[2001:db8::1]");
  store("IRC_PASSWORD", "secret");
  // The two addresses have different identities, so the stored IRC password blocks the change.
  EXPECT_EQ(check_credential_bindings(SecretScope::Gateway, {{"IRC_SERVER", "[2001:db8::2]"}}),
            std::unexpected(std::string("IRC_SERVER changed; enter IRC_PASSWORD again in the same save so the stored "
                                        "one is not handed to someone else.")));
}

TEST_F(CredentialBindings, OperatorChanges) {
  store("TELEGRAM_OPERATOR_ID", "12345");
  store("TELEGRAM_BOT_TOKEN", "bot-token");
  const std::string changed =
      "TELEGRAM_OPERATOR_ID changed; enter TELEGRAM_BOT_TOKEN again in the same save so the stored one is not "
      "handed to someone else.";
  // Whitespace, including a no-break space, is trimmed before operator IDs are compared, so "
  // 12345" plus a no-break space matches the stored 12345.
  EXPECT_TRUE(check_credential_bindings(SecretScope::Gateway, {{"TELEGRAM_OPERATOR_ID", " 12345\u00a0"}}));
  EXPECT_EQ(check_credential_bindings(SecretScope::Gateway, {{"TELEGRAM_OPERATOR_ID", "12346"}}),
            std::unexpected(changed));
  // Submitting the token with its unchanged value is enough: entering it again is what counts, not
  // a new value.
  EXPECT_TRUE(check_credential_bindings(SecretScope::Gateway,
                                        {{"TELEGRAM_OPERATOR_ID", "12346"}, {"TELEGRAM_BOT_TOKEN", "bot-token"}}));
}

TEST_F(CredentialBindings, EndpointPairsAreExaminedBeforeOperatorPairs) {
  store("EMAIL_OPERATOR_ADDRESS", "ops@example.com");
  store("EMAIL_SMTP_HOST", "smtp.example.com");
  store("EMAIL_PASSWORD", "hunter2");
  // Both pairs change, and the map lists EMAIL_OPERATOR_ADDRESS first, yet the answer names the
  // SMTP host. So the order of checks follows the pair kind, not the order of submitted keys.
  EXPECT_EQ(check_credential_bindings(SecretScope::Gateway, {{"EMAIL_OPERATOR_ADDRESS", "boss@example.com"},
                                                             {"EMAIL_SMTP_HOST", "smtp.other.com"}}),
            std::unexpected(std::string("EMAIL_SMTP_HOST changed; enter EMAIL_PASSWORD again in the same save so the "
                                        "stored one is not handed to someone else.")));
}

TEST_F(CredentialBindings, VaultFailuresAreTheVaultsText) {
  vault.memory().set_locked(true);
  // With the backend locked, the call fails with the vault's prefixed text rather than a binding
  // refusal.
  EXPECT_EQ(check_credential_bindings(SecretScope::Gateway, {{"EMAIL_IMAP_HOST", "x"}}),
            std::unexpected("vault operation failed: " + std::string(kRecoveryRefusedText)));
}

}  // namespace
}  // namespace corvane::secrets
