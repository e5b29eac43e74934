#!/usr/bin/env bash
# Builds Corvane and starts it with this script's arguments.
#   scripts/run.sh --local-account [ARGS...]  runs it against the local account stub
#   (scripts/local-account.sh), with everything it writes removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
local_account=0
if [ "${1:-}" = "--local-account" ]; then
  local_account=1
  shift
fi
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if ((local_account)); then
  exec scripts/local-account.sh --build-dir build -- "$@"
fi
# Without a desktop session, a virtual display of its own.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build/bin/corvane "$@"
fi
exec build/bin/corvane "$@"
