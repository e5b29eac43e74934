#!/usr/bin/env bash
# Start to the main window mapped (the first window viewable on the benchmark's
# own display), and the idle PSS of the whole process tree 10 s after that, for
# Corvane against a program that shows a blank page in Qt WebEngine
# (bench/blank_page), on one Xvfb, in one fresh user world each run.
# Prints the medians of each and the two ratios (goals: 1.05x and 1.1x).
#   bench/window-bench.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
idle_seconds=10
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window-bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
corvane="$build/bin/corvane"
blank="$build/bin/blank-webengine-page"
for program in "$corvane" "$blank"; do
  [ -x "$program" ] || { echo "window-bench: $program is not built" >&2; exit 2; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/corvane-window-bench-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the pipe.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$display_fd" display_number
display=":$display_number"

# Every process whose ancestry leads to $1, $1 included.
tree_of() {
  local pids=("$1") queue=("$1") next
  while ((${#queue[@]})); do
    next=()
    for parent in "${queue[@]}"; do
      for child in $(ps -o pid= --ppid "$parent" 2>/dev/null); do next+=("$child"); done
    done
    pids+=("${next[@]}")
    queue=("${next[@]}")
  done
  echo "${pids[@]}"
}

tree_pss_kib() {
  local total=0 value
  for pid in $(tree_of "$1"); do
    value=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${value:-0}))
  done
  echo "$total"
}

# One run: prints "<ms to window> <PSS KiB>".
measure() {
  local program=$1 world
  world=$(mktemp -d "$root/world-XXXXXX")
  mkdir -p "$world/home" "$world/run"
  chmod 700 "$world/run"
  local start end pid
  start=$(date +%s%N)
  env -u WAYLAND_DISPLAY -u CORVANE_ACCEPTANCE HOME="$world/home" XDG_RUNTIME_DIR="$world/run" XDG_CONFIG_HOME="$world/home/.config" \
    XDG_CACHE_HOME="$world/home/.cache" XDG_DATA_HOME="$world/home/.local/share" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "$program" >"$world/out.log" 2>&1 &
  pid=$!
  local waited=0
  until DISPLAY="$display" xdotool search --onlyvisible --class "." >/dev/null 2>&1; do
    sleep 0.005
    waited=$((waited + 1))
    if ((waited > 12000)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "window-bench: $program showed no window (log: $(tail -3 "$world/out.log"))" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
  done
  end=$(date +%s%N)
  sleep "$idle_seconds"
  local pss
  pss=$(tree_pss_kib "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(((end - start) / 1000000)) $pss"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

declare -A window pss
for name in corvane blank; do
  program=$corvane
  [ "$name" = blank ] && program=$blank
  : >"$root/$name.times"
  : >"$root/$name.pss"
  for ((i = 0; i < runs; i++)); do
    read -r ms kib < <(measure "$program")
    echo "$ms" >>"$root/$name.times"
    echo "$kib" >>"$root/$name.pss"
  done
  window[$name]=$(median <"$root/$name.times")
  pss[$name]=$(median <"$root/$name.pss")
done

echo "start to main window mapped, and idle PSS of the process tree after ${idle_seconds} s (median of $runs runs)"
awk -v cw="${window[corvane]}" -v bw="${window[blank]}" -v cp="${pss[corvane]}" -v bp="${pss[blank]}" 'BEGIN {
  printf "                         window (ms)   PSS (MiB)\n"
  printf "  corvane                %11.0f   %9.1f\n", cw, cp / 1024
  printf "  blank WebEngine page   %11.0f   %9.1f\n", bw, bp / 1024
  printf "  ratio                  %11.2f   %9.2f\n", cw / bw, cp / bp
}'
