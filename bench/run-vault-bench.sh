#!/usr/bin/env bash
# Runs bench/vault_bench (or $CORVANE_BENCH_PROGRAM) inside a private keyring: its own session bus, a
# temporary HOME and a gnome-keyring-daemon unlocked with a throwaway password.
#   bench/run-vault-bench.sh [build dir] [--smoke] [benchmark flags...]
# --smoke seeds a few items and runs each benchmark once (used by CI).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
if [ "${1:-}" = "--smoke" ]; then export CORVANE_BENCH_SMOKE=1; shift; fi

root=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -m 700 "$root/home" "$root/runtime"

HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/home/.local/share" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  dbus-run-session -- bash -c '
    set -euo pipefail
    printf "corvane-bench-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    for _ in $(seq 2000); do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
        break
      fi
      sleep 0.01
    done
    status=0
    "$0" "$@" || status=$?
    # The daemon this session started, by its id.
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ {print \$2}")
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    exit $status
  ' "$build/bin/${CORVANE_BENCH_PROGRAM:-vault_bench}" "$@"
