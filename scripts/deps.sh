#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: scripts/deps.sh [build|test]
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkgconf qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
  qt6-translations-l10n libxlsxwriter-dev libgsf-1-dev zlib1g-dev libsodium-dev
  libzint-dev fonts-noto-cjk libsqlite3-dev ccache)
test_pkgs=(postgresql xvfb xauth poppler-utils sqlite3 unzip)

want=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then
  want+=("${test_pkgs[@]}")
fi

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
