#!/usr/bin/env bash
# Builds Corvane and starts it with this script's arguments.
#   scripts/run.sh --local-account [ARGS...]  runs it against the local account stub
#   (scripts/local-account.sh), with everything it writes removed at the end.
#   scripts/run.sh --self-test   runs the acceptance self-test (the default without a display).
#   scripts/run.sh --window [ARGS...]   starts the window, on a virtual display if there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=
case "${1:-}" in
  --local-account|--self-test|--window) mode=$1; shift ;;
esac
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ "$mode" = --local-account ]; then
  exec scripts/local-account.sh --build-dir build -- "$@"
fi
no_display=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then no_display=1; fi
# With no display to show the window on, Corvane tests itself instead.
if [ "$mode" = --self-test ] || { [ -z "$mode" ] && ((no_display)); }; then
  exec scripts/acceptance.sh --build-dir build
fi
if ((no_display)); then
  exec xvfb-run -a -s "-screen 0 1320x840x24 -noreset" build/bin/corvane "$@"
fi
exec build/bin/corvane "$@"
