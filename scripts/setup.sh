#!/usr/bin/env bash
# Installs what Paperlark needs on Debian 12 and builds it. Safe to run again:
# each step is skipped when its result is already up to date.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

packages=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libsqlite3-dev nlohmann-json3-dev libuchardet-dev libicu-dev
  libfontconfig-dev libgtest-dev libbenchmark-dev
  webkit2gtk-driver xvfb xauth x11-apps openbox bubblewrap xdg-dbus-proxy dbus chromium
  fonts-noto-cjk fonts-noto-core fonts-noto-color-emoji x11-utils
)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is needed to build the interface (found $(node --version))" >&2
  exit 1
fi

# The interface: dependencies from the lock file, then a build when any of
# its sources is newer than the last one.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "setup: installing interface dependencies"
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
if [ ! -f web/dist/index.html ] || [ -n "$(find web/src web/public web/index.html web/vite.config.ts web/tsconfig.json \
     web/package-lock.json web/scripts -newer web/dist/index.html -print -quit 2>/dev/null)" ]; then
  echo "setup: building the interface"
  (cd web && npm run --silent build >/dev/null)
  touch web/dist/index.html
fi

# The host, with the interface compiled in.
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
if [ ! -f build/native/build.ninja ] || ! grep -q "PAPERLARK_WERROR:BOOL=$werror" build/native/CMakeCache.txt; then
  cmake -S native -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAPERLARK_WERROR=$werror >/dev/null
fi
ninja -C build/native --quiet
