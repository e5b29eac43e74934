#!/usr/bin/env bash
# Builds everything and runs every test, then says how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
step=setup
step_started=$SECONDS
timings=""
next_step() {
  timings+="$(printf '  %-6s %5d s' "$step" $((SECONDS - step_started)))"$'\n'
  step=$1
  step_started=$SECONDS
}
# Printed on every way out, a failed build or failed tests included; the exit
# status stays the one the failing step gave.
report_times() {
  local status=$?
  [ "$step" != done ] && next_step done
  printf '\nWall time:\n%s  %-6s %5d s\n' "$timings" total $((SECONDS - started))
  exit "$status"
}
trap report_times EXIT

scripts/setup.sh
next_step build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
next_step tests
status=0
# Three slots a processor: most native tests spend their time waiting on
# daemons, sockets and deadlines, and with one slot a processor the machine
# idles through them. The processor-bound entries (browser suites, unit test
# runs) claim several slots each, so no more of them run at once than before.
ctest --test-dir build --output-on-failure --timeout 600 -j"$(($(nproc) * 3))" || status=$?
exit "$status"
