#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it: its name, its declared
# dependencies, its file list, and the window program started from the unpacked package.
# Usage: PackageTest.sh BUILD_DIR SIMULATOR APP_ID VERSION WINDOW(0|1) CLI(0|1) VERIFY(0|1)
set -uo pipefail
build=$1 simulator=$2 app_id=$3 version=$4 with_window=$5 with_cli=$6 with_verify=${7:-0}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'stop_all; rm -rf "$work"' EXIT
# shellcheck source=InstalledProgram.sh
source "$here/InstalledProgram.sh"

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb=$work/out/kestrelfind_${version}_$(dpkg --print-architecture).deb
if [[ ! -f "$deb" ]]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$work/out")" >&2
  exit 1
fi
pass "the package is $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: kestrelfind" test "$(field Package)" = kestrelfind
check "Version: $version" test "$(field Version)" = "$version"
depends=$(field Depends)
echo "Depends: $depends"
dependency_listed() { [[ ", $depends," =~ [,\|]\ $1[\ ,] ]]; }
required=()
[[ "$with_window" == 1 ]] && required+=(libqt6widgets6 libqt6gui6 libqt6core6 fonts-wqy-microhei)
required+=(libcurl4 libpcre2-8-0 libicu72 libc6)
for package in "${required[@]}"; do
  check "the package depends on $package" dependency_listed "$package"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
expected=()
[[ "$with_cli" == 1 ]] && expected+=(/usr/bin/kestrelfind-cli /usr/share/man/man1/kestrelfind-cli.1.gz
  /usr/share/bash-completion/completions/kestrelfind-cli /usr/share/zsh/vendor-completions/_kestrelfind-cli
  /usr/share/fish/vendor_completions.d/kestrelfind-cli.fish)
[[ "$with_window" == 1 ]] && expected+=(/usr/bin/kestrelfind /usr/lib/kestrelfind/SkinH_EL.dll
  "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "/usr/share/icons/hicolor/48x48/apps/$app_id.png"
  /usr/share/man/man1/kestrelfind.1.gz)
for file in "${expected[@]}"; do
  check "the package holds $file" grep -qxF "$file" "$work/files"
done
[[ "$with_cli" == 1 ]] || fail "kestrelfind-cli is not built: every package holds the command-line program"
check "the package holds nothing outside /usr" bash -c '! grep -v "^/usr" "$1" | grep -qvx "/"' _ "$work/files"
check "the package does not hold kestrelfind-verify" bash -c '! grep -q kestrelfind-verify "$1"' _ "$work/files"
check "the package does not pull Qt WebEngine in" bash -c '[[ $1 != *webengine* ]]' _ "$depends"

# kestrelfind-verify: a package of its own that the main one recommends.
if [[ "$with_verify" == 1 ]]; then
  verify_deb=$work/out/kestrelfind-verify_${version}_$(dpkg --print-architecture).deb
  check "there is $(basename "$verify_deb")" test -f "$verify_deb"
  check "kestrelfind recommends kestrelfind-verify" \
    bash -c '[[ ", $1," == *", kestrelfind-verify,"* ]]' _ "$(field Recommends)"
  verify_depends=$(dpkg-deb -f "$verify_deb" Depends)
  check "kestrelfind-verify depends on Qt WebEngine" bash -c '[[ $1 == *libqt6webenginewidgets6* ]]' _ "$verify_depends"
  dpkg-deb -c "$verify_deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/verify-files"
  for file in /usr/bin/kestrelfind-verify /usr/share/man/man1/kestrelfind-verify.1.gz; do
    check "kestrelfind-verify's package holds $file" grep -qxF "$file" "$work/verify-files"
  done
fi

dpkg-deb -x "$deb" "$work/root"
if [[ "$with_cli" == 1 ]]; then
  check "the packaged kestrelfind-cli --version runs" "$work/root/usr/bin/kestrelfind-cli" --version
fi
if [[ "$with_window" == 1 ]]; then
  make_browser_stub
  start_display
  start_simulator
  check_installed_window_starts unpacked "$work/root/usr"
  stop_all
fi

echo "package checks: $failures failed"
[[ $failures -eq 0 ]]
