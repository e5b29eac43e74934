// Build step: loads a control-API route table with the host's own loader and fails
// the build with the loader's message when the table would never load at run time.
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/api/control_api.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: control-api-check <control-api.json>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const auto manifest = corvane::ops::load_manifest(text.str());
  if (!manifest) {
    std::cerr << manifest.error() << "\n";
    return 1;
  }
  return 0;
}
