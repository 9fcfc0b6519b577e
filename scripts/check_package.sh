#!/usr/bin/env bash
# Checks a built package as a user's machine would run it: unpacked with
# dpkg -x into a temporary root, with a fresh HOME, its mvsale must answer
# --version and lay its program folder down under ~/.local/share/mvsale on
# --setup, writing nothing beside the executable.
# Usage: scripts/check_package.sh build/package/mvsale_<version>_<arch>.deb
set -euo pipefail
deb=${1:?usage: $0 PACKAGE.deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
home=$work/home
mkdir -p "$root" "$home"
dpkg -x "$deb" "$root"

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in usr/bin/mvsale usr/share/applications/cn.movanta.mvsale.desktop \
  usr/share/metainfo/cn.movanta.mvsale.metainfo.xml usr/share/icons/hicolor/scalable/apps/mvsale.svg; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6sql6-sqlite libqt6sql6-psql fonts-noto-cjk libqt6widgets6 libsodium23; do
  case "$depends" in *"$p"*) ;; *) fail "Depends does not name $p: $depends" ;; esac
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/cn.movanta.mvsale.metainfo.xml" >/dev/null \
    || fail "AppStream metadata does not validate"
fi

before=$(cd "$root" && find . | sort)
run() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$root/usr/bin/mvsale" "$@"; }
run --version | grep -q '^mvsale ' || fail "mvsale --version"
run --setup >/dev/null || fail "mvsale --setup"
folder=$home/.local/share/mvsale
for f in data/默认账套.db data/mvSale.db data/MultiDB.db Reports Excel Help/index.html; do
  [ -e "$folder/$f" ] || fail "--setup did not lay down $folder/$f"
done
# XDG_DATA_HOME moves the folder; MVSALE_HOME and --home still win.
env -i HOME="$home" XDG_DATA_HOME="$work/xdg" PATH=/usr/bin:/bin LANG=C.UTF-8 "$root/usr/bin/mvsale" --setup >/dev/null
[ -d "$work/xdg/mvsale/data" ] || fail "XDG_DATA_HOME is not followed"
run --home "$work/elsewhere" --setup >/dev/null
[ -d "$work/elsewhere/data" ] || fail "--home is not followed"
after=$(cd "$root" && find . | sort)
[ "$before" = "$after" ] || fail "the program wrote beside its executable: $(diff <(echo "$before") <(echo "$after") | tail -n +2)"
echo "package checks passed: $deb"
