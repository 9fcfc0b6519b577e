#!/usr/bin/env bash
# Builds the Debian package build/package/mvsale_<version>_<arch>.deb: a Release
# build with MVSALE_PACKAGED=ON (its program folder is $XDG_DATA_HOME/mvsale,
# by default ~/.local/share/mvsale) turned into a .deb by CPack.
# Usage: scripts/package.sh        then: sudo apt install ./build/package/mvsale_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DMVSALE_PACKAGED=ON \
  -DMVSALE_BUILD_TESTS=OFF -DMVSALE_BUILD_BENCH=OFF >/dev/null
cmake --build build/package --target mvsale
rm -f build/package/mvsale_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/mvsale_*.deb)
echo "$deb"
if [ "${1:-}" = --check ]; then
  scripts/check_package.sh "$deb"
fi
