#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: scripts/deps.sh [build|test|package|screenshots]
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkgconf qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6sql6-psql
  qt6-translations-l10n libxlsxwriter-dev libgsf-1-dev zlib1g-dev libsodium-dev
  libzint-dev fonts-noto-cjk libsqlite3-dev libpq-dev ccache)
test_pkgs=(postgresql xvfb xauth poppler-utils sqlite3 unzip)
# scripts/package.sh: dpkg-shlibdeps (and the file command CPack runs with it).
package_pkgs=(dpkg-dev file)
# tools/make_manual_screenshots.sh: a virtual display, a window manager, input and capture.
screenshot_pkgs=(xvfb xauth openbox xdotool x11-apps imagemagick)

want=("${build_pkgs[@]}")
case "${1:-build}" in
  test) want+=("${test_pkgs[@]}") ;;
  package) want+=("${package_pkgs[@]}") ;;
  screenshots) want+=("${screenshot_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
