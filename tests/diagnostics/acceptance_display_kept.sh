#!/usr/bin/env bash
# Every phase of the self-test is a new launch on the harness's one virtual
# display. The display must stay as it was between them: an X server that
# regenerates when its last client leaves can leave the next launch unserved.
# A stand-in program marks the display in one phase and finds the mark in the next.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
program="$work/corvane"
cat > "$program" <<'PROGRAM'
#!/bin/sh
phase=${1#--acceptance=}
root=$(xdotool search --maxdepth 0 --name '') || { echo "FAIL $phase/display — no display"; exit 1; }
case "$phase" in
  mark) xdotool set_window --name corvane-display-kept "$root" ;;
  check)
    name=$(xdotool getwindowname "$root")
    if [ "$name" != corvane-display-kept ]; then
      echo "FAIL check/display-kept — the display was reset between launches"
      echo "ACCEPTANCE check FAIL"
      exit 1
    fi ;;
esac
echo "ACCEPTANCE $phase PASS"
PROGRAM
chmod +x "$program"
out=$(timeout 600 "$(dirname "$0")/../../scripts/acceptance.sh" --program "$program" --phases "mark check" 2>&1)
code=$?
echo "$out"
((code == 0)) || { echo "acceptance_display_kept: exit code $code, expected 0" >&2; exit 1; }
grep -qx 'SELF-TEST PASS' <<<"$out" || { echo "acceptance_display_kept: no passing verdict" >&2; exit 1; }
