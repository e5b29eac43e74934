#!/usr/bin/env bash
# Builds Corvane and runs the benchmarks (never part of the test command): seal
# verification against openssl and sha256sum, the loopback round trip against curl, and
# update verification against minisign and sha256sum.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
build/bin/runtime_seal_bench
build/bin/loopback_bench
build/bin/update_verify_bench
bench/speech-bench.sh
bench/thumbnail-bench.sh
