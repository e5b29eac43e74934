#!/usr/bin/env bash
# Runs a benchmark that needs a keyring inside a private one: its own session bus, a
# temporary HOME and a gnome-keyring-daemon unlocked with a throwaway password.
#   bench/run-keyring-bench.sh [build dir] PROGRAM [--smoke] [benchmark flags...]
# PROGRAM is a benchmark built into <build dir>/bin: vault_bench, broker_cleanup_bench
# or diagnostic_report_bench. --smoke sets CORVANE_BENCH_SMOKE=1, which makes the vault
# and broker cleanup benchmarks seed a few items and run each case once (used by CI).
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/run-keyring-bench.sh [build dir] PROGRAM [--smoke] [benchmark flags...]"
build=build
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
if [ $# -eq 0 ]; then echo "$usage" >&2; exit 2; fi
program=$1
shift
if ! [[ $program =~ ^[a-z0-9_]+_bench$ ]] || [ ! -x "$build/bin/$program" ]; then
  echo "no benchmark named '$program' in $build/bin" >&2
  echo "$usage" >&2
  exit 2
fi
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
  ' "$build/bin/$program" "$@"
