#!/usr/bin/env bash
# The thumbnail decoders under AddressSanitizer and UndefinedBehaviorSanitizer: a
# build directory of its own (build-sanitize/), then the decode tests and the
# seeded mutation test. Not part of scripts/test.sh (the build takes a while).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-sanitize --target corvane_desktop_tests -j "${JOBS:-4}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-sanitize/bin/corvane_desktop_tests \
  --gtest_filter='DecodeMutations.*:DecodeThumbnail.*:AreaAverage.*:ReadPickedFile.*'
