#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when
# everything is present it returns at once. This is the one place packages are listed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libboost1.81-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libicu-dev libcurl4-openssl-dev ca-certificates
  libsecret-1-dev libsecret-tools gnome-keyring dbus libglib2.0-bin
  qt6-base-dev
  qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libbrotli-dev
  xvfb xauth xdotool desktop-file-utils libx11-dev
  curl openssl minisign libarchive-dev lintian
  chromium
  libespeak-ng-dev libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng sox
  libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev xclip
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The machine's own Node (20.19 or later) runs the URL reference script and the
# web interface build; Debian's nodejs package (18) is too old and is never installed.
node_version=$(node --version 2>/dev/null | sed -E 's/^v([0-9]+)\.([0-9]+).*/\1 \2/' || true)
read -r node_major node_minor <<<"${node_version:-0 0}"
if [ "${node_major:-0}" -lt 20 ] || { [ "$node_major" -eq 20 ] && [ "${node_minor:-0}" -lt 19 ]; }; then
  echo "setup: Node.js 20.19 or later is required (found: $(node --version 2>/dev/null || echo none)); install it and run again." >&2
  exit 1
fi

# The web interface's npm packages: `npm ci` when node_modules is missing or
# was installed from another lock file. Chromium comes from Debian, above.
node "$(dirname "$0")/../ui/tools/ensure-deps.mjs"
