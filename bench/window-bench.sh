#!/usr/bin/env bash
# Start to the main window mapped (the first window viewable on the benchmark's
# own display; wall time, and the CPU time its processes used by then, which a
# loaded machine disturbs less), and the idle PSS once start-up has settled, for Corvane against
# a program that shows a blank page in Qt WebEngine (bench/blank_page), on one
# Xvfb, in one fresh user world each run. The PSS is the host's process and its
# web engine processes (a research core, which starts only after sign-in, is
# counted apart). The two run in rounds, alternating which goes first; each
# round prints both and their ratios with the load beside it, then the medians
# of the paired ratios (goals: 1.05x and 1.1x), and where the last round's
# memory went: per process, and the host's mappings against the reference's.
#   bench/window-bench.sh [build dir] [rounds] [seconds idle after the window]
# Settled: at least that long after the window (default 15 s), a renderer up,
# and the PSS within 1% over three samples a second apart.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
idle_seconds=${3:-15}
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
running=""
cleanup() {
  if [ -n "$running" ]; then kill "$running" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
trap "exit 1" INT TERM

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

# "<pid> <role> <Pss KiB> <Pss_Anon + Pss_Shmem KiB>" for each process of the
# tree: the host, a web engine process by its --type, or "other".
tree_roles() {
  local host=$1 pid comm role
  for pid in $(tree_of "$host"); do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    comm=$(cat "/proc/$pid/comm" 2>/dev/null || echo gone)
    if [ "$pid" = "$host" ]; then
      role=host
    elif [ "$comm" = QtWebEngineProc ]; then
      # Chromium rewrites its arguments into one line: split at spaces too.
      role=$(tr '\0 ' '\n\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n 's/^--type=//p' | head -1)
      role=${role:-webengine}
    else
      role="other:$comm"
    fi
    awk -v pid="$pid" -v role="$role" '
      /^Pss:/ {pss = $2} /^Pss_Anon:/ {anon += $2} /^Pss_Shmem:/ {anon += $2}
      END {if (pss != "") print pid, role, pss, anon + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done
}

# The CPU time (user + system, ms) the processes of the tree have used so far.
tree_cpu_ms() {
  local ticks=0 pid fields
  for pid in $(tree_of "$1"); do
    # The fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    fields=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    ticks=$((ticks + $(awk '{print $12 + $13}' <<<"$fields")))
  done
  echo $((ticks * 1000 / $(getconf CLK_TCK)))
}

# Sums of the host's and web engine processes' rows: "<Pss KiB> <anon KiB> <other KiB>".
sum_roles() {
  awk '{ if ($2 ~ /^other:/) other += $3; else { pss += $3; anon += $4 } }
       END {print pss + 0, anon + 0, other + 0}'
}

# The PSS of the host's mappings by name (file name, [heap], [anon], [stack]).
mappings_of() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anon]"; sub(/.*\//, "", name); next}
       /^Pss:/ {pss[name] += $2}
       END {for (n in pss) print n, pss[n]}' "/proc/$1/smaps" 2>/dev/null || true
}

# One run of $2 (named $1): writes "<ms to window> <CPU ms to window> <Pss KiB> <anon KiB> <other KiB>"
# to $root/$1.result, the settled rows to $root/$1.roles and the host's mappings
# to $root/$1.maps.
measure() {
  local name=$1 program=$2 world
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
  running=$pid
  local waited=0
  until DISPLAY="$display" xdotool search --onlyvisible --class "." >/dev/null 2>&1; do
    sleep 0.005
    waited=$((waited + 1))
    if ((waited > 12000)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "window-bench: $program showed no window (log: $(tail -3 "$world/out.log"))" >&2
      exit 1
    fi
  done
  end=$(date +%s%N)
  local cpu
  cpu=$(tree_cpu_ms "$pid")
  sleep "$idle_seconds"
  local samples=() sums rows tries=0
  while :; do
    rows=$(tree_roles "$pid")
    sums=$(sum_roles <<<"$rows")
    samples+=("${sums%% *}")
    if grep -q " renderer " <<<"$rows" && ((${#samples[@]} >= 3)); then
      local n=${#samples[@]}
      if awk -v a="${samples[n - 3]}" -v b="${samples[n - 2]}" -v c="${samples[n - 1]}" 'BEGIN {
          lo = a; hi = a; if (b < lo) lo = b; if (c < lo) lo = c; if (b > hi) hi = b; if (c > hi) hi = c
          exit !(hi - lo <= hi * 0.01)}'; then
        break
      fi
    fi
    tries=$((tries + 1))
    if ((tries > 120)); then
      echo "window-bench: $program did not settle in two minutes" >&2
      exit 1
    fi
    sleep 1
  done
  echo "$rows" >"$root/$name.roles"
  mappings_of "$pid" >"$root/$name.maps"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  running=""
  rm -rf "$world"
  echo "$(((end - start) / 1000000)) $cpu $sums" >"$root/$name.result"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
load_now() { cut -d' ' -f1 /proc/loadavg; }

echo "start to main window mapped (wall and CPU time of the process tree), and idle PSS of the host and its"
echo "web engine processes once settled: corvane against a blank Qt WebEngine page, $rounds rounds alternating"
printf "  %-5s %7s %7s %5s  %7s %7s %5s  %8s %8s %5s  %8s %8s %5s  %s\n" round "win ms" ref ratio "CPU ms" ref ratio \
  "PSS MiB" ref ratio "anon MiB" ref ratio load
for kind in window cpu pss anon; do : >"$root/$kind.ratios"; done
for ((round = 0; round < rounds; round++)); do
  if ((round % 2 == 0)); then
    measure corvane "$corvane"
    measure blank "$blank"
  else
    measure blank "$blank"
    measure corvane "$corvane"
  fi
  read -r cw cc cp ca co <"$root/corvane.result"
  read -r bw bc bp ba bo <"$root/blank.result"
  awk -v cw="$cw" -v bw="$bw" -v cc="$cc" -v bc="$bc" -v cp="$cp" -v bp="$bp" -v ca="$ca" -v ba="$ba" -v root="$root" 'BEGIN {
    print cw / bw >>(root "/window.ratios"); print cc / bc >>(root "/cpu.ratios")
    print cp / bp >>(root "/pss.ratios"); print ca / ba >>(root "/anon.ratios")}'
  awk -v r=$((round + 1)) -v cw="$cw" -v bw="$bw" -v cc="$cc" -v bc="$bc" -v cp="$cp" -v bp="$bp" -v ca="$ca" -v ba="$ba" \
    -v co="$co" -v load="$(load_now)" 'BEGIN {
    printf "  %-5d %7.0f %7.0f %5.2f  %7.0f %7.0f %5.2f  %8.1f %8.1f %5.2f  %8.1f %8.1f %5.2f  %s%s\n", r, cw, bw, cw / bw,
      cc, bc, cc / bc, cp / 1024, bp / 1024, cp / bp, ca / 1024, ba / 1024, ca / ba, load,
      (co > 0) ? sprintf("  (+%.1f MiB outside: core)", co / 1024) : ""
  }'
done

echo "the last round, per process (PSS MiB, of it anonymous):"
for name in corvane blank; do
  sort -k2,2 "$root/$name.roles" | awk -v name="$name" '{printf "  %-8s %-22s %7.1f %7.1f\n", name, $2, $3 / 1024, $4 / 1024}'
done
echo "the last round, the host's mappings that differ most from the reference's (PSS MiB):"
awk 'FNR == NR {c[$1] = $2; next} {b[$1] = $2}
     END {for (n in c) d[n] = c[n] - b[n]; for (n in b) if (!(n in c)) d[n] = -b[n]
          for (n in d) printf "%s %d %d %d\n", n, c[n], b[n], d[n]}' "$root/corvane.maps" "$root/blank.maps" |
  sort -k4,4 -g -r | awk '($4 > 256 || $4 < -256) {printf "  %-36s %7.1f %7.1f %+7.1f\n", $1, $2 / 1024, $3 / 1024, $4 / 1024}' |
  head -12

echo "ratios, median of paired rounds:"
printf "  start to window %.2f (goal <= 1.05), its CPU time %.2f\n" "$(median <"$root/window.ratios")" \
  "$(median <"$root/cpu.ratios")"
printf "  idle PSS %.2f (goal <= 1.1), its anonymous part %.2f\n" "$(median <"$root/pss.ratios")" \
  "$(median <"$root/anon.ratios")"
