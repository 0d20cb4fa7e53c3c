#!/usr/bin/env bash
# Offline demo: starts the engine simulator on 127.0.0.1 and Kestrelfind pointed at it.
# Usage: scripts/demo.sh [build dir] [simulator options...]
#   A word in the keyword chooses the engine's page for one search: @2016 or @2021 (the later
#   forms), @crlf (the early form with CR LF line ends), @302 or @script (how a result's link
#   answers), @verify, @captcha, @503, @404, @unknown, @blank (pages that hold no result); the
#   keywords "none" and "empty" give the no-result page. The same choices for every search go to
#   the simulator as options, after the build dir or in KF_DEMO_ARGS:
#   KF_DEMO_ARGS="--form 2021 --redirect 302" make demo   (kf_engine_simulator --help lists them).
set -u
build=${1:-build}
shift || true
# shellcheck disable=SC2206
simulator_args=("$@" ${KF_DEMO_ARGS:-})
program=$build/src/app/kestrelfind
simulator=$build/tools/simulator/kf_engine_simulator

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "kestrelfind demo: no display (DISPLAY is not set); run it on a desktop, or try: xvfb-run -a make demo" >&2
  exit 1
fi
for file in "$program" "$simulator"; do
  if [[ ! -x "$file" ]]; then
    echo "kestrelfind demo: $file is missing; build first (make build)" >&2
    exit 1
  fi
done

portfile=$(mktemp)
"$simulator" --port 0 "${simulator_args[@]}" >"$portfile" &
simulator_pid=$!
trap 'kill "$simulator_pid" 2>/dev/null; wait "$simulator_pid" 2>/dev/null; rm -f "$portfile"' EXIT

port=
for _ in $(seq 50); do
  port=$(head -n 1 "$portfile")
  [[ -n "$port" ]] && break
  kill -0 "$simulator_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "kestrelfind demo: the engine simulator did not start" >&2
  exit 1
fi

base=http://127.0.0.1:$port
echo "kestrelfind demo: engine simulator at $base; pick a site, type any keyword (\"none\" finds nothing;"
echo "  add @2016 or @2021 for the later page forms, @302 or @script for the redirect answers,"
echo "  @verify, @captcha, @503, @404, @unknown or @blank for pages without results)"
KESTRELFIND_ENGINE_URL=$base \
KESTRELFIND_VERSION_URL=$base/version.html \
KESTRELFIND_HOME_URL=$base/ \
  "$program"
