#!/usr/bin/env bash
# News thumbnails: each decode benchmark in a process of its own (so its peak RSS
# is its own), then the reference tools on the same files when Debian's
# libvips-tools and imagemagick are installed (never installed here).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/thumbnail_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" --write-inputs "$work"
for name in baseline_jpeg progressive_jpeg lossy_webp flat_png gif bomb_refusal; do
  "$program" --benchmark_filter="BM_DecodeThumbnail/$name\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
done
"$program" --benchmark_filter='BM_SixteenAtOnce'

time_of() {  # command... -> seconds, the best of three
  local best=
  for _ in 1 2 3; do
    local start end took
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    took=$(awk "BEGIN { print $end - $start }")
    if [ -z "$best" ] || awk "BEGIN { exit !($took < $best) }"; then best=$took; fi
  done
  echo "$best"
}
for file in baseline.jpg progressive.jpg lossy.webp flat.png bands.gif; do
  if command -v vipsthumbnail >/dev/null; then
    echo "vipsthumbnail $file: $(time_of vipsthumbnail "$work/$file" --size 480x480 -o "$work/vips-%s.png") s"
  fi
  if command -v convert >/dev/null; then
    echo "convert -thumbnail $file: $(time_of convert "$work/$file[0]" -thumbnail 480x480 "$work/convert.png") s"
  fi
done
command -v vipsthumbnail >/dev/null || echo "vipsthumbnail not installed: no reference run"
command -v convert >/dev/null || echo "ImageMagick convert not installed: no reference run"
