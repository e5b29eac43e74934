#!/usr/bin/env bash
# Builds the Debian package corvane_<version>_amd64.deb in a build directory of
# its own (build-deb by default), marked "deb" so that its updater has a channel.
# Usage: scripts/package-deb.sh [build-dir]   Extra CMake settings (for example
# -DCORVANE_UPDATE_ORIGIN=https://updates.example) come from CORVANE_DEB_CMAKE_ARGS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-deb"}
read -r -a extra <<<"${CORVANE_DEB_CMAKE_ARGS:-}"
# cpack builds nothing itself (no tests or benchmarks): the package's programs are built here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_PACKAGE_KIND=deb \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${extra[@]}"
cmake --build "$build" -j"${CORVANE_BUILD_JOBS:-4}" --target corvane corvane-core-guard corvane-credential-form \
  corvane-update-install corvane-speech sealed_runtime
(cd "$build" && cpack -G DEB)
for deb in "$build"/corvane_*_amd64.deb; do
  echo "$deb: $(($(stat -c %s "$deb") / 1024)) KiB, installs $(dpkg-deb --field "$deb" Installed-Size) KiB"
done
