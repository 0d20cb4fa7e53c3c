#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the installation holds: the programs
# run from there, the skin engine library is found where it lies, and the desktop entry, icons,
# metainfo and manual pages are valid.
# Usage: InstallTest.sh BUILD_DIR SIMULATOR APP_ID WINDOW(0|1) CLI(0|1)
set -uo pipefail
build=$1 simulator=$2 app_id=$3 with_window=$4 with_cli=$5 with_verify=${6:-0}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'stop_all; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=InstalledProgram.sh
source "$here/InstalledProgram.sh"

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
share=$prefix/share

man_page_is_clean() { # no warnings from man's own check, and a NAME section
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "$warnings" >&2; return 1; }
  local text
  text=$(LC_ALL=C.UTF-8 man -l "$1" 2>/dev/null)
  grep -q '^NAME' <<<"$text"
}

if [[ "$with_verify" == 1 ]]; then
  check "kestrelfind-verify is installed in bin, beside the programs that start it" \
    test -x "$prefix/bin/kestrelfind-verify"
  check "kestrelfind-verify --help exits 0" "$prefix/bin/kestrelfind-verify" --help
  check "the kestrelfind-verify manual page is installed" test -f "$share/man/man1/kestrelfind-verify.1.gz"
  check "the kestrelfind-verify manual page is clean" man_page_is_clean "$share/man/man1/kestrelfind-verify.1.gz"
fi

if [[ "$with_cli" == 1 ]]; then
  cli=$prefix/bin/kestrelfind-cli
  check "kestrelfind-cli is installed in bin" test -x "$cli"
  version=$("$cli" --version 2>&1)
  check "installed kestrelfind-cli --version exits 0 and names version 1.0" \
    bash -c '[[ $1 == *1.0* ]]' _ "$version"
  # A config folder of its own: no sites file there, so the user's sites are the six starters.
  XDG_CONFIG_HOME="$work/config" "$cli" --list-sites >"$work/sites.txt" 2>"$work/sites.err"
  check "installed kestrelfind-cli --list-sites exits 0" test $? -eq 0
  check "--list-sites lists the 93 sites and the 6 starter sites" test "$(grep -c . "$work/sites.txt")" -eq 99
  check "--list-sites numbers the first starter site 94 on page 7" \
    grep -qx "$(printf '94\t7\t阿里云盘\talipan.com')" "$work/sites.txt"
  check "--list-sites names 百度网盘 and pan.baidu.com on one line" \
    grep -q '百度网盘.*pan\.baidu\.com' "$work/sites.txt"
  check "kestrelfind-cli.1 is installed and reads cleanly" man_page_is_clean "$share/man/man1/kestrelfind-cli.1.gz"
  check "the bash completion is installed where bash-completion loads it" \
    test -f "$share/bash-completion/completions/kestrelfind-cli"
  check "the zsh completion is installed in zsh's vendor folder" test -f "$share/zsh/vendor-completions/_kestrelfind-cli"
  check "the fish completion is installed in fish's vendor folder" \
    test -f "$share/fish/vendor_completions.d/kestrelfind-cli.fish"
  # The installed bash completion loads, offers the engines and asks the installed program for the sites.
  check "the installed bash completion loads and offers the engines and sites" \
    env PATH="$prefix/bin:$PATH" XDG_CONFIG_HOME="$work/config" bash -c '
      source "$1" && complete -p kestrelfind-cli >/dev/null || exit 1
      COMP_WORDS=(kestrelfind-cli -e ""); COMP_CWORD=2; _kestrelfind_cli
      [[ "${COMPREPLY[*]}" == "baidu bing sogou 百度 必应 搜狗" ]] || exit 1
      COMP_WORDS=(kestrelfind-cli -s 百度网); COMP_CWORD=2; _kestrelfind_cli
      [[ "${COMPREPLY[*]}" == "百度网盘" ]]' _ "$share/bash-completion/completions/kestrelfind-cli"
else
  fail "kestrelfind-cli is not built: every build has the command-line program"
fi

if [[ "$with_window" == 1 ]]; then
  check "kestrelfind is installed in bin" test -x "$prefix/bin/kestrelfind"
  library=$prefix/lib/kestrelfind/SkinH_EL.dll
  check "the skin engine library is installed in lib/kestrelfind" test -f "$library"
  check "the installed library exports SkinH_AttachRes" \
    bash -c 'nm -D --defined-only "$1" | grep -qw SkinH_AttachRes' _ "$library"
  check "kestrelfind.1 is installed and reads cleanly" man_page_is_clean "$share/man/man1/kestrelfind.1.gz"

  desktop=$share/applications/$app_id.desktop
  check "the desktop entry passes desktop-file-validate" desktop-file-validate "$desktop"
  for line in 'Type=Application' 'Name=Kestrelfind' 'Name[zh_CN]=红隼站内搜索' 'Exec=kestrelfind' \
    "Icon=$app_id" 'Categories=Network;Qt;' 'Terminal=false'; do
    check "the desktop entry says $line" grep -qxF "$line" "$desktop"
  done

  metainfo=$share/metainfo/$app_id.metainfo.xml
  check "the metainfo passes appstreamcli validate --no-net" \
    bash -c 'appstreamcli validate --no-net "$1" >&2' _ "$metainfo"
  check "the metainfo launches the installed desktop entry" \
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
  check "the metainfo has release 1.0 and a content rating" \
    bash -c 'grep -q "<release version=\"1.0\"" "$1" && grep -q "<content_rating type=\"oars-1.1\"" "$1"' _ "$metainfo"

  check "the scalable icon is installed" \
    bash -c 'head -c 400 "$1" | grep -q "<svg"' _ "$share/icons/hicolor/scalable/apps/$app_id.svg"
  for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    check "the ${size}x${size} icon is a PNG of that size" \
      bash -c 'file -b "$1" | grep -q "^PNG image data, $2 x $2,"' _ "$png" "$size"
  done

  make_browser_stub
  start_display
  start_simulator
  # As installed: the library comes from lib/kestrelfind, the program's folder stays as it was.
  check_installed_window_starts installed "$prefix"

  # The program's folder not writable and no library anywhere: start-up goes on without a skin,
  # and without a word about it.
  bare=$work/bare
  mkdir -p "$bare/bin"
  cp "$prefix/bin/kestrelfind" "$bare/bin/"
  chmod 755 "$work" "$bare" "$bare/bin"
  run_as=()
  if [[ $(id -u) -eq 0 ]]; then
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    chmod a-w "$bare/bin"
  fi
  check "the bare folder is not writable for the program" \
    bash -c '! "$@" sh -c ": > \"$0/probe\"" 2>/dev/null' "$bare/bin" "${run_as[@]}"
  if start_window bare "$bare/bin/kestrelfind" "${run_as[@]}"; then
    pass "bare: with no library and no writable folder the program gets through its start-up"
    mapped=$(mapped_files "$program_pid")
    check "bare: no skin engine library is loaded" bash -c '! grep -q SkinH_EL <<<"$1"' _ "$mapped"
  else
    fail "bare: the program did not get through its start-up"
  fi
  stop_program
  check "bare: nothing was written next to the program" test "$(ls -A "$bare/bin")" = kestrelfind
  check "bare: the program said nothing about the skin" bash -c '! grep -i skin "$1"' _ "$work/bare.log"
  stop_all
else
  echo "SKIP: the window program is not built here (no Qt): its installation is not checked"
fi

echo "install checks: $failures failed"
[[ $failures -eq 0 ]]
