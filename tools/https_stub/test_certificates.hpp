#pragma once
// A throwaway certificate authority and one server certificate it signed, made in
// memory for a test run. Nothing is written unless the test asks for the CA file.
#include <openssl/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

struct TestCertificates {
  std::string ca_pem;           // the trust anchor a client is given
  std::string server_cert_pem;  // signed by the CA
  std::string server_key_pem;
};

// The server certificate names 127.0.0.1 and every DNS name given (a test that pins
// "thumbs.example.test" to the loopback address passes that name here).
TestCertificates make_test_certificates(const std::vector<std::string>& dns_names = {});

// A TLS server context that presents the server certificate; the caller frees it
// (SSL_CTX_free). Throws when the certificate or key does not load.
SSL_CTX* make_server_context(const TestCertificates& certificates);

// Writes the CA certificate to `path` (a CA bundle for HttpsClientSettings) and answers the path.
std::filesystem::path write_ca_bundle(const TestCertificates& certificates, const std::filesystem::path& path);

}  // namespace corvane::test
