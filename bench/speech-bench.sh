#!/usr/bin/env bash
# Times corvane-speech end to end: transcription of 5, 15, 30 and 60 s of
# espeak-ng speech made 16 kHz with sox (real-time factor: decoding time over
# audio length, the model load measured apart on 0.1 s of silence), whether the
# program's 30 s recognition limit cut the audio, and for speak with --wav-out
# the time from spawn to its "S" line. Run by scripts/bench.sh, never by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/corvane-speech}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
# The program checks that its parent is the one named: exec from a shell whose pid is known.
run_program() { bash -c 'exec "$0" "$@" --parent $PPID' "$program" "$@"; }

sentence="what is the price of Tata Consultancy Services shares today and how did the market move"
text=$sentence
for _ in $(seq 1 20); do text="$text. $sentence"; done
espeak-ng -w "$work/long.wav" "$text"
sox -D "$work/long.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/long16.wav"

input_for() {  # seconds -> transcribe input file
  sox -D "$work/long16.wav" "$work/cut.wav" trim 0 "$1"
  { printf '{"words":[]}\n'; base64 -w0 "$work/cut.wav"; } > "$work/in-$1"
}

sox -D -n -r 16000 -c 1 -b 16 -e signed-integer "$work/silence.wav" trim 0 0.1
{ printf '{"words":[]}\n'; base64 -w0 "$work/silence.wav"; } > "$work/in-load"
start=$(now); run_program transcribe < "$work/in-load" > /dev/null; end=$(now)
load=$(calc "$end - $start")
printf 'model load (0.1 s of silence): %.2f s\n' "$load"

for seconds in 5 15 30 60; do
  input_for "$seconds"
  start=$(now); run_program transcribe < "$work/in-$seconds" > "$work/out" || echo "exit $?"; end=$(now)
  total=$(calc "$end - $start")
  decode=$(calc "$total - $load")
  factor=$(calc "$decode / $seconds")
  cut=$(calc "($decode >= 30) ? \"yes\" : \"no\"")
  printf '%2d s of audio: %.2f s end to end, real-time factor %.3f, cut by the 30 s limit: %s, %d characters\n' \
    "$seconds" "$total" "$factor" "$cut" "$(wc -c < "$work/out")"
done

start=$(now)
printf 'hello' | run_program speak --wav-out "$work/hello.wav" | { read -r first; end=$(now); cat > /dev/null
  printf 'speak --wav-out: spawn to "%s" line %.3f s\n' "$first" "$(calc "$end - $start")"; }
