#!/usr/bin/env bash
# "relaunch" on a fresh namespace has no session to find: the harness must print
# the failed checks and the phase's FAIL verdict, and end with exit code 1.
set -uo pipefail
build_dir=${1:?usage: acceptance_relaunch_alone.sh BUILD_DIR}
out=$("$(dirname "$0")/../../scripts/acceptance.sh" --build-dir "$build_dir" --phases relaunch 2>/dev/null)
code=$?
echo "$out"
fail() { echo "acceptance_relaunch_alone: $1" >&2; exit 1; }
((code == 1)) || fail "exit code $code, expected 1"
grep -q '^FAIL relaunch/session-restored — ' <<<"$out" || fail "no FAIL line for relaunch/session-restored"
grep -qx 'ACCEPTANCE relaunch FAIL' <<<"$out" || fail "no FAIL verdict for relaunch"
grep -q '^SELF-TEST FAIL: relaunch: ' <<<"$out" || fail "no self-test verdict naming relaunch"
exit 0
