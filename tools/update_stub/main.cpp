// update-stub: the update service on 127.0.0.1 for another process or a manual try.
//   update-stub --artifact <file> --version <v> --build <n> --dir <dir> [--notes <text>]
// Signs the artifact and its receipt with a key made for this run, serves the
// release at "GET /updates/linux/x86_64/deb/<the project version it was built
// with>" (query ignored; any other version is answered 404) and the artifact
// under /download/v<v>/<file name>, writes ca.pem (the CA to trust) and key.txt
// (the Base64 public key) into <dir>, prints the origin on one line and serves
// until its standard input closes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "https_stub.hpp"
#include "release_maker.hpp"
#include "release_signer.hpp"

namespace {

int usage(const std::string& problem) {
  std::fprintf(stderr, "update-stub: %s\nusage: update-stub --artifact <file> --version <v> --build <n> --dir <dir> "
               "[--notes <text>]\n", problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name != "--artifact" && name != "--version" && name != "--build" && name != "--dir" && name != "--notes") {
      return usage("unknown option " + name);
    }
    if (i + 1 >= argc) return usage("option " + name + " needs a value");
    options[name] = argv[i + 1];
  }
  for (const char* required : {"--artifact", "--version", "--build", "--dir"}) {
    if (!options.contains(required)) return usage(std::string("missing ") + required);
  }
  std::ifstream in(options["--artifact"], std::ios::binary);
  if (!in) return usage("cannot read " + options["--artifact"]);
  const std::string artifact((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  corvane::test::HttpsStub stub;
  const corvane::test::ReleaseSigner signer;
  corvane::test::ReceiptFields fields;
  fields.version = options["--version"];
  try {
    fields.build = std::stoull(options["--build"]);
  } catch (...) {
    return usage("--build must be a number");
  }
  fields.artifact = std::filesystem::path(options["--artifact"]).filename().string();
  fields = corvane::test::receipt_for(artifact, fields);
  const corvane::test::ReleaseMaker maker{signer, stub.origin()};
  const auto notes = options.contains("--notes") ? std::optional<std::string>(options["--notes"]) : std::nullopt;
  const std::string description = maker.description(artifact, fields, notes).dump();
  stub.route("GET", "/download/v" + fields.version + "/" + fields.artifact,
             corvane::test::HttpsStubReply::text(200, artifact, "application/vnd.debian.binary-package"));
  const std::string prefix = "/updates/linux/x86_64/deb/";
  stub.route("GET", prefix + std::string(CORVANE_INSTALLED_VERSION),
             corvane::test::HttpsStubReply::text(200, description, "application/json"));

  const std::filesystem::path dir = options["--dir"];
  std::filesystem::create_directories(dir);
  corvane::test::write_ca_bundle(stub.certificates(), dir / "ca.pem");
  std::ofstream(dir / "key.txt") << signer.public_key_text() << "\n";
  std::cout << stub.origin() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
