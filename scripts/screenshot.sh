#!/usr/bin/env bash
# Takes the README's screenshot: Kestrelfind on a private X server, pointed at the offline engine
# simulator, after a search for a keyword on the first site. Needs Xvfb, xdotool and ImageMagick.
# Usage: scripts/screenshot.sh [BUILD_DIR [OUTPUT_PNG [PROGRAM]]]
set -euo pipefail
build=${1:-build}
output=${2:-doc/screenshot.png}
program=${3:-$build/src/app/kestrelfind}
simulator=$build/tools/simulator/kf_engine_simulator
keyword=红隼

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (make deps installs it)" >&2; exit 1; }
done
for file in "$program" "$simulator"; do
  [[ -x "$file" ]] || { echo "screenshot: $file is missing; build first (make build)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# first_line FILE PID: waits (a bounded while) for the first line that the process PID writes.
first_line() {
  local line=
  for _ in $(seq 100); do
    line=$(head -n 1 "$1")
    [[ -n "$line" ]] && break
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$line" ]] || { echo "screenshot: a helper did not start" >&2; exit 1; }
  echo "$line"
}

Xvfb -displayfd 1 -nolisten tcp -screen 0 800x600x24 >"$work/display" 2>/dev/null &
pids+=($!)
export DISPLAY=:$(first_line "$work/display" "$!")
"$simulator" --port 0 >"$work/port" 2>/dev/null &
pids+=($!)
base=http://127.0.0.1:$(first_line "$work/port" "$!")

# The home page that the start-up opens goes nowhere: no browser on this display.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
chmod 755 "$work/bin/xdg-open"

# Its own config and state folders: the page 我的站点 shows the starter sites and the window
# its first-start choices, whatever the user keeps; the keywords searched are not kept in theirs.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  KESTRELFIND_ENGINE_URL="$base" \
  KESTRELFIND_VERSION_URL="$base/version.html" KESTRELFIND_HOME_URL="$base/" "$program" 2>/dev/null &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestrelfind$' | head -n 1)
[[ -n "$window" ]] || { echo "screenshot: the window did not appear" >&2; exit 1; }

# frame FILE: the window's picture; stable: three pictures in a row alike.
frame() { import -silent -window "$window" "$1"; }
stable() {
  local previous=
  for i in $(seq 60); do
    frame "$work/frame$((i % 2)).png"
    current=$(md5sum <"$work/frame$((i % 2)).png")
    if [[ "$current" == "$previous" ]]; then
      same=$((same + 1))
      ((same >= 2)) && return 0
    else
      same=0
    fi
    previous=$current
    sleep 0.3
  done
  echo "screenshot: the window never settled" >&2
  exit 1
}

same=0
stable
# The first site (百度网盘), the keyword, then the start button, at their places in the window.
xdotool mousemove --window "$window" 36 88 click 1
xdotool mousemove --window "$window" 164 32 click 1 key --window "$window" ctrl+a
xdotool type --window "$window" --delay 50 "$keyword"
frame "$work/before.png"
xdotool mousemove --window "$window" 428 32 click 1
# Wait until the list has changed and settled, then keep that picture.
for _ in $(seq 60); do
  frame "$work/now.png"
  cmp -s "$work/now.png" "$work/before.png" || break
  sleep 0.2
done
same=0
stable
mkdir -p "$(dirname "$output")"
# -strip: no time stamps in the file, so an unchanged window gives an unchanged file.
import -silent -window "$window" -strip "$output"
echo "screenshot: $output"
