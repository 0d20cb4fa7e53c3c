#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kestrelfind need.
# Only missing packages are installed, so a second run takes a second or two.
set -euo pipefail

# Every program that `make run`, `make test`, `make demo`, `make bench`, `make fuzz` and .ci/run
# call comes from this list; the base system gives the rest (bash, coreutils, findutils, sed,
# mawk, util-linux, dpkg).
packages=(
  # building: compiler, make, CMake and CTest, ccache; python3 generates the skins
  build-essential cmake pkg-config ccache git python3
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # kestrelfind-verify: the engine's check in a web view
  qt6-webengine-dev
  libcurl4-openssl-dev libssl-dev libpcre2-dev libicu-dev libpsl-dev
  libcpp-httplib-dev zlib1g-dev libbrotli-dev
  # kestrelfind-cli: its option parser and its JSON writer (header-only)
  libcli11-dev nlohmann-json3-dev
  # the engine simulator's zstd answers
  libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # running: the browser hand-off of the home page, Chinese fonts for the window
  xdg-utils fonts-wqy-microhei
  # a display without a desktop (xvfb-run, Xvfb for the start-up benchmark) and X tools
  xvfb xauth x11-utils imagemagick
  # clang: libFuzzer for `make fuzz` and the FuzzedDataProvider header of the fuzz replays
  clang libclang-rt-14-dev
  # the format check of .ci/run
  clang-format
  # the completion test runs the zsh and fish completions in their shells
  zsh fish
  # benchmarks: python3 for the start-up measure and the table, curl as the baseline, free
  curl hyperfine procps
  # installing and packaging: icons drawn from the SVG, desktop entry, metainfo and manual page
  # checks, the .deb (dpkg-dev, file for dpkg-shlibdeps), and xdotool for the README's screenshot
  desktop-file-utils appstream librsvg2-bin dpkg-dev file man-db xdotool
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
