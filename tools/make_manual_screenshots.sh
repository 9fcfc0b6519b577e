#!/usr/bin/env bash
# Makes the pictures of the user manual (resources/help/images/*.png) from the
# running program on a virtual display, so they show the windows as they are.
# Usage: tools/make_manual_screenshots.sh [path/to/mvsale]   (default: build/test/src/app/mvsale)
# Needs (Debian): xvfb xauth openbox xdotool x11-apps imagemagick
# (scripts/deps.sh screenshots installs them). Rebuild the program afterwards: the
# pictures are compiled into it.
#
# The windows are reached as an operator reaches them: the menus by a click on
# their title and the arrow keys, buttons by their place in a window of the
# program's own default size on a 1366×768 screen.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/test/src/app/mvsale}")
out=$PWD/resources/help/images
for tool in Xvfb openbox xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh screenshots)" >&2; exit 1; }
done
# Debian's ImageMagick; another convert on the PATH may stand in for it.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert) || { echo "convert is missing (imagemagick)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# The window manager frames the windows and closes them on Alt+F4.
command -v openbox >/dev/null || { echo "openbox is missing (scripts/deps.sh screenshots)" >&2; exit 1; }
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# A program folder with demonstration data; the start tip stays away.
home=$work/home
"$exe" --home "$home" --setup >/dev/null
"$exe" --home "$home" --seed-demo 60 >/dev/null 2>&1
printf '[SysSet]\nFirstRun=1\n' >"$home/SysSet.ini"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
"$exe" --home "$home" >"$work/program.log" 2>&1 &
pids+=($!)

mkdir -p "$out"
# shot NAME [WINDOW]: the window (default: the whole screen) as a compressed PNG.
shot() {
  local source=(-root)
  [ -n "${2:-}" ] && source=(-id "$2")
  sleep 1.5
  xwd "${source[@]}" -silent | "$convert" xwd:- -strip -colors 256 -define png:compression-level=9 \
    "png8:$out/$1.png"
  echo "$out/$1.png"
}
window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
active() { sleep 1.5; xdotool getactivewindow; }
# menu X N: the menu whose title is at x=X on the menu bar, its Nth item.
menu() {
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove "$1" 30 click 1
  sleep 1
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# close WINDOW: as the window's close box does (the window manager's Alt+F4).
close() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key alt+F4
  sleep 1
}

login=$(window '系统登陆')
shot login "$login"
xdotool windowactivate --sync "$login" 2>/dev/null || true
xdotool key Return
main=$(window '【')
xdotool windowactivate --sync "$main" 2>/dev/null || true
shot home

# System settings (系统管理, first item).
menu 34 1
w=$(active)
shot sysset "$w"
close "$w"

# Goods (业务管理, seventh item), then the register (first item) on a half year.
menu 96 7
shot goods
menu 96 1
sleep 1
click "$main" 113 343
shot register

# A new note from the register's first button.
click "$main" 32 95
w=$(active)
shot note "$w"
close "$w"

# The print window of the selected note, and its designer.
click "$main" 371 95
w=$(active)
shot print "$w"
click "$w" 519 120
d=$(active)
shot designer "$d"
close "$d"
close "$w"

# Operators and their rights (系统管理, third item).
menu 34 3
shot users
