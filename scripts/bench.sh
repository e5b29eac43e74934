#!/usr/bin/env bash
# Builds Corvane and runs the benchmarks (never part of the test command): seal
# verification against openssl and sha256sum, the loopback round trip against curl,
# update verification against minisign and sha256sum, core_request from the page
# against raw HTTP, and the window and memory against a blank Qt WebEngine page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
build/bin/runtime_seal_bench
build/bin/loopback_bench
build/bin/update_verify_bench
build/bin/core_request_bench
bench/window-bench.sh build
bench/speech-bench.sh
bench/thumbnail-bench.sh
