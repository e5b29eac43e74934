/*
 * Picks a generator from the first argument, and each mode needs an exact argument count. A wrong
 * mode or count prints the usage text and returns 2. A nonempty error text from the generator is
 * printed and returns 1, and success returns 0.
 */
#include <iostream>
#include <string_view>

#include "generators.hpp"

int main(int argc, char** argv) {
  using namespace corvane::codegen;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  std::string error;
  if (mode == "command-table" && argc == 4) {
    error = generate_command_table(argv[2], argv[3]);
  } else if (mode == "asset-table" && argc == 5) {
    error = generate_asset_table(argv[2], argv[3], argv[4]);
  } else {
    std::cerr << "usage: corvane_codegen command-table <host-commands.json> <out.cpp>\n"
                 "       corvane_codegen asset-table <packed dir> <out.cpp> <depfile>\n";
    return 2;
  }
  if (!error.empty()) {
    std::cerr << "corvane_codegen: " << error << '\n';
    return 1;
  }
  return 0;
}
