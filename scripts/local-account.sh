#!/usr/bin/env bash
# Starts Corvane against the local account stub (account-stub) instead of the
# account service, so sign-in can be walked by hand: e-mail sign-in with any
# address and password signs in as that address. It runs in acceptance mode with a
# namespace, data directory and keyring items of its own. Without a desktop session
# it brings what one would give: a virtual display, a private D-Bus session bus and
# a keyring on it. TERM, INT (Ctrl-C) or HUP to this script, or closing the window,
# ends Corvane the orderly way; then everything it started and wrote is removed.
#
#   scripts/local-account.sh [--build-dir DIR] [--program PATH] [-- CORVANE-ARGUMENTS...]
#
# scripts/run.sh --local-account builds first and then runs this.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
program=
while (($#)); do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
    --program) program=${2:?--program needs a path}; shift 2 ;;
    --) shift; break ;;
    *) echo "local-account.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
program=${program:-$build_dir/bin/corvane}
stub_program=$build_dir/bin/account-stub
for tool in "$program" "$stub_program"; do
  [ -x "$tool" ] || { echo "local-account.sh: $tool is not built" >&2; exit 2; }
done
for tool in secret-tool curl od setsid busctl dbus-daemon gnome-keyring-daemon Xvfb; do
  command -v "$tool" >/dev/null || { echo "local-account.sh: $tool is needed" >&2; exit 2; }
done

root=$(mktemp -d)
chmod 0700 "$root"
ns=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
data="$root/corvane-acceptance-$ns"
# Helpers run in sessions of their own (setsid), so a Ctrl-C at the terminal reaches
# only this script and Corvane: they stay up until Corvane has stopped.
stub_pid= bus_pid= keyring_pid= xvfb_pid= app_pid= watchdog_pid= keyring_used=0

stop_pid() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap '' INT TERM HUP
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$watchdog_pid" ]; then
    kill -KILL -- "-$watchdog_pid" 2>/dev/null || true  # its group: the shell and its sleep
    wait "$watchdog_pid" 2>/dev/null || true
  fi
  stop_pid "$stub_pid"
  if ((keyring_used)); then
    secret-tool clear service "Corvane.acceptance.$ns" 2>/dev/null || true
    secret-tool clear service "Corvane Broker Connections.acceptance.$ns" 2>/dev/null || true
  fi
  stop_pid "$keyring_pid"
  stop_pid "$bus_pid"
  stop_pid "$xvfb_pid"
  rm -rf -- "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Waits up to 10 s for a condition (a command), checking every 50 ms.
await() {
  local _
  for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
  "$@"
}
secret_service_up() { busctl --user --timeout=5 call org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.DBus.Peer Ping >/dev/null 2>&1; }
file_filled() { [ -s "$1" ]; }

mkdir -m 0700 "$data"
printf %s "$ns" > "$data/.acceptance-namespace"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  setsid Xvfb -displayfd 3 -screen 0 1320x840x24 -nolisten tcp -noreset 3>"$root/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  await file_filled "$root/display" || { echo "local-account.sh: the virtual display did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d ' \n' < "$root/display")"
  unset WAYLAND_DISPLAY
  export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
  echo "local-account.sh: no desktop session: Corvane's window is on the virtual display $DISPLAY" >&2
fi

# Without a desktop session no keyring could ask to be unlocked, so a private one is used.
if [ -n "$xvfb_pid" ] || ! secret_service_up; then
  # A bus of this run alone, which activates nothing: only what this script starts is on it.
  mkdir -m 0700 "$root/bus" "$root/keyring-home" "$root/keyring-run"
  cat > "$root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  setsid dbus-daemon --config-file="$root/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$root/bus-address" >/dev/null 2>&1 &
  bus_pid=$!
  await file_filled "$root/bus-address" || { echo "local-account.sh: the session bus did not start" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$root/bus-address")
  # Every directory the daemon reads or writes is the run's own: with the caller's
  # XDG_DATA_HOME it would open the keyrings found there, which this run's password
  # cannot unlock (and which are not this run's to change).
  echo "corvane-local-account" | HOME="$root/keyring-home" XDG_RUNTIME_DIR="$root/keyring-run" \
    XDG_DATA_HOME="$root/keyring-home/.local/share" XDG_CONFIG_HOME="$root/keyring-home/.config" \
    XDG_CACHE_HOME="$root/keyring-home/.cache" \
    setsid gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring_pid=$!
  await secret_service_up || { echo "local-account.sh: the keyring did not start" >&2; exit 1; }
  echo "local-account.sh: using a keyring of this run on a private session bus" >&2
fi
keyring_used=1

# The stub serves until its standard input closes or it is told to stop.
coproc STUB { exec setsid "$stub_program"; }
stub_pid=$STUB_PID
read -r base <&"${STUB[0]}" || { echo "local-account.sh: the account stub did not start" >&2; exit 1; }
# Stateful: an e-mail sign-in issues a session for that address, which the session
# checks then answer, and sign-out revokes.
curl -fsS -o /dev/null -X POST "$base/__stub/stateful" -H 'Content-Type: application/json' --data '{"on":true}'
echo "local-account.sh: account stub at $base, data in $data" >&2

export CORVANE_ACCEPTANCE=1 CORVANE_ACCEPTANCE_NAMESPACE="$ns" CORVANE_DATA_DIR="$data"
export CORVANE_ACCEPTANCE_ACCOUNT_API_BASE="$base"
"$program" --acceptance=signed-out "$@" &
app_pid=$!
echo "local-account.sh: Corvane runs as process $app_pid; Ctrl-C or TERM to this script stops it" >&2

# A stop request goes to Corvane, which stops its core first; one that does not end
# within 30 s (its core gets 12) is killed, and the core guard takes its core down with it.
stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  if [ -z "$watchdog_pid" ]; then
    setsid bash -c "sleep 30; kill -KILL $app_pid 2>/dev/null" &
    watchdog_pid=$!
  fi
}
trap stop_app INT TERM HUP
status=0
while :; do
  if wait "$app_pid"; then status=0; else status=$?; fi
  kill -0 "$app_pid" 2>/dev/null || break
done
app_pid=
exit "$status"
