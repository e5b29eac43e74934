#!/usr/bin/env bash
# Starts Corvane against the local account stub (account-stub) instead of the
# account service, so sign-in can be walked by hand: e-mail sign-in with any
# address and password signs in as acceptance@localhost. It runs in acceptance
# mode with a namespace, data directory and keyring items of its own, all removed,
# with the stub, when the program ends.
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
for tool in secret-tool curl od; do
  command -v "$tool" >/dev/null || { echo "local-account.sh: $tool is needed" >&2; exit 2; }
done

root=$(mktemp -d)
ns=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
data="$root/corvane-acceptance-$ns"
stub_pid=
cleanup() {
  if [ -n "$stub_pid" ]; then
    kill -TERM "$stub_pid" 2>/dev/null || true
    wait "$stub_pid" 2>/dev/null || true
  fi
  secret-tool clear service "Corvane.acceptance.$ns" 2>/dev/null || true
  secret-tool clear service "Corvane Broker Connections.acceptance.$ns" 2>/dev/null || true
  rm -rf -- "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 0700 "$data"
printf %s "$ns" > "$data/.acceptance-namespace"

# The stub serves until its standard input closes or it is told to stop.
coproc STUB { exec "$stub_program"; }
stub_pid=$STUB_PID
read -r base <&"${STUB[0]}" || { echo "local-account.sh: the account stub did not start" >&2; exit 1; }
# E-mail sign-in answers a session; session checks and sign-out are the stub's own answers.
curl -fsS -o /dev/null -X POST "$base/__stub/script" -H 'Content-Type: application/json' \
  --data '{"path":"/v1/auth/password","default":{"status":200,"json":{"token":"local-'"$ns"'","email":"acceptance@localhost"}}}'
echo "local-account.sh: account stub at $base, data in $data" >&2

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then launcher=(xvfb-run -a); fi
export CORVANE_ACCEPTANCE=1 CORVANE_ACCEPTANCE_NAMESPACE="$ns" CORVANE_DATA_DIR="$data"
export CORVANE_ACCEPTANCE_ACCOUNT_API_BASE="$base"
"${launcher[@]}" "$program" --acceptance=signed-out "$@" &
app_pid=$!
# Ctrl-C or a stop of this script ends Corvane the orderly way; the clean-up follows.
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM
status=0
while :; do
  if wait "$app_pid"; then status=0; else status=$?; fi
  kill -0 "$app_pid" 2>/dev/null || break
done
exit "$status"
