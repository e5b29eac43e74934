#!/usr/bin/env bash
# The acceptance self-test: Corvane's four phases (signed-out, full, relaunch,
# cleanup) on one fresh namespace, headless, with a private D-Bus session,
# keyring and virtual display, then a check that nothing was left behind.
#
#   scripts/acceptance.sh [--build-dir DIR | --program PATH] [--phases "P1 P2 ..."]
#
# It tests the program PATH, or DIR/bin/corvane; without either, the corvane
# beside it when there is one (built and installed beside the program as
# corvane-self-test, so an installed program needs no source tree for its
# self-test), else build/bin/corvane.
# Prints each phase's lines and "SELF-TEST PASS" (exit 0) or
# "SELF-TEST FAIL: <phase>: <reason>" (exit 1); exits 2 with one line when this
# machine cannot host the test. --phases runs other phases in order (tests use it).
set -euo pipefail
caller_dir=$PWD
self=$(realpath -- "$0")
beside=$(dirname "$self")/corvane
cd "$(dirname "$self")/.."

build_dir=
program=
phases="signed-out full relaunch cleanup"
inner=0
while (($#)); do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
    --program) program=${2:?--program needs a path}; shift 2 ;;
    --phases) phases=${2:?--phases needs a list}; shift 2 ;;
    --inside) inner=1; shift ;;
    *) echo "${0##*/}: unknown option '$1'" >&2; exit 2 ;;
  esac
done
if [ -n "$program" ]; then
  program=$(cd "$caller_dir" && realpath -m -- "$program")
elif [ -n "$build_dir" ]; then
  program=$(realpath -m "$build_dir/bin/corvane")
elif [ -e "$beside" ]; then
  program=$beside
else
  program=$(realpath -m build/bin/corvane)
fi

if ((!inner)); then
  for tool in dbus-run-session gnome-keyring-daemon Xvfb secret-tool timeout od busctl; do
    command -v "$tool" >/dev/null || { echo "${0##*/}: $tool is needed to run the self-test" >&2; exit 2; }
  done
  [ -x "$program" ] || { echo "${0##*/}: $program is not built" >&2; exit 2; }
  root=$(mktemp -d)
  chmod 0700 "$root"
  ns=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  mkdir -m 0700 "$root/home" "$root/run" "$root/corvane-acceptance-$ns"
  printf %s "$ns" > "$root/corvane-acceptance-$ns/.acceptance-namespace"
  status=0
  # The caller's XDG directories would lead the keyring to the keyrings kept there.
  HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" ACCEPTANCE_ROOT="$root" ACCEPTANCE_NS="$ns" \
    dbus-run-session -- "$self" --inside --program "$program" --phases "$phases" || status=$?
  if ((status == 0)); then
    rm -rf -- "$root"
  else
    echo "${0##*/}: kept $root" >&2
  fi
  exit "$status"
fi

# Inside the private session bus.
root=$ACCEPTANCE_ROOT
ns=$ACCEPTANCE_NS
data="$root/corvane-acceptance-$ns"
keyring_pid=
xvfb_pid=
verdict=

stop_started() {
  # By the recorded pids only, never by name.
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$keyring_pid" ]; then kill -TERM "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true; fi
}
trap stop_started EXIT

echo "corvane-acceptance" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
# A minute, for a loaded machine: the wait ends as soon as the daemon is there.
give_up=$((SECONDS + 60))
until busctl --user status org.freedesktop.secrets >/dev/null 2>&1 || [ "$SECONDS" -ge "$give_up" ]; do
  sleep 0.05
done
busctl --user status org.freedesktop.secrets >/dev/null 2>&1 || { echo "SELF-TEST FAIL: setup: the keyring did not start"; exit 1; }

display_file="$root/display"
# Every phase is a new launch on this display. Without -noreset the server
# regenerates when the last client leaves, and a launch that connects meanwhile
# is never served.
Xvfb -displayfd 3 -screen 0 1320x840x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
give_up=$((SECONDS + 60))
until [ -s "$display_file" ] || [ "$SECONDS" -ge "$give_up" ]; do
  sleep 0.05
done
[ -s "$display_file" ] || { echo "SELF-TEST FAIL: setup: the virtual display did not start"; exit 1; }
export DISPLAY=":$(tr -d ' \n' < "$display_file")"

for phase in $phases; do
  out="$root/$phase.out"
  code=0
  CORVANE_ACCEPTANCE=1 CORVANE_ACCEPTANCE_NAMESPACE="$ns" CORVANE_DATA_DIR="$data" \
    QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking" \
    timeout --kill-after=10 180 "$program" "--acceptance=$phase" > "$out" 2> "$root/$phase.err" || code=$?
  cat "$out"
  if ((code != 0)); then verdict=${verdict:-"$phase: exit code $code"}; fi
  grep -qx "ACCEPTANCE $phase PASS" "$out" || verdict=${verdict:-"$phase: no passing verdict"}
  if grep -q '^FAIL ' "$out"; then verdict=${verdict:-"$phase: $(grep -m1 '^FAIL ' "$out")"}; fi
  [ -z "$verdict" ] || break
done

if [ -z "$verdict" ]; then
  for service in "Corvane.acceptance.$ns" "Corvane Broker Connections.acceptance.$ns"; do
    if [ -n "$(secret-tool search --all service "$service" 2>/dev/null)" ]; then
      verdict="cleanup: keyring items are left under $service"
    fi
  done
fi

# No process of this user may still carry the acceptance data directory.
leftover=()
for environ in /proc/[0-9]*/environ; do
  pid=${environ#/proc/}; pid=${pid%/environ}
  [ "$pid" = "$$" ] && continue
  [ -O "$environ" ] || continue
  if { tr '\0' '\n' < "$environ"; } 2>/dev/null | grep -qxF "CORVANE_DATA_DIR=$data"; then leftover+=("$pid"); fi
done
if ((${#leftover[@]})); then
  kill -KILL "${leftover[@]}" 2>/dev/null || true
  verdict=${verdict:-"cleanup: processes left with the acceptance data directory: ${leftover[*]}"}
fi

if [ -n "$verdict" ]; then
  echo "SELF-TEST FAIL: $verdict"
  exit 1
fi
echo "SELF-TEST PASS"
