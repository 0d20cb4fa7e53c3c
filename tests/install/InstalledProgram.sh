# Shared by the installation and package checks: failures, the engine simulator, and a start of an
# installed window program that is watched until its start-up has opened the home page.
# Sourced; the caller sets `work` (a scratch folder) and `simulator` (the simulator program), and
# starts the display and the simulator before the first window.

# The programs run the same whatever the calling shell holds: none of its proxies, KESTRELFIND_*
# variables or browser choice reach them, and their home and XDG folders are folders of $work
# (no XDG_RUNTIME_DIR: Qt makes one of its own for whichever user runs the program).
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY ftp_proxy FTP_PROXY BROWSER NO_COLOR
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(KESTRELFIND_|XDG_)')
mkdir -p "$work/home" "$work/xdg/config" "$work/xdg/cache" "$work/xdg/data" "$work/xdg/state"
export HOME=$work/home XDG_CONFIG_HOME=$work/xdg/config XDG_CACHE_HOME=$work/xdg/cache \
  XDG_DATA_HOME=$work/xdg/data XDG_STATE_HOME=$work/xdg/state

# Under AddressSanitizer the window runs on the xcb platform here, where libxkbcommon hands
# strndup a counted buffer without a closing zero: strict string checks would report that as an
# overflow inside the system library. Everything else stays as the caller set it.
if [[ -n "${ASAN_OPTIONS:-}" ]]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
check() { # check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

simulator_pid=
program_pid=
display_pid=
stop_all() {
  local pid
  for pid in "$program_pid" "$simulator_pid" "$display_pid"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  program_pid=
  simulator_pid=
  display_pid=
  return 0
}

stop_program() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  program_pid=
  return 0
}

# Starts an X server of its own (Qt's offscreen platform cannot open a browser); sets `display`.
start_display() {
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 >"$work/display" 2>"$work/xvfb.log" &
  display_pid=$!
  display=
  for _ in $(seq 100); do
    display=$(head -n 1 "$work/display")
    [[ -n "$display" ]] && break
    kill -0 "$display_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$display" ]]; then
    cat "$work/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
  fi
  display=:$display
}

# Starts the engine simulator on a free loopback port; sets `base`.
start_simulator() {
  local portfile=$work/simulator.port
  "$simulator" --port 0 >"$portfile" 2>/dev/null &
  simulator_pid=$!
  base=
  for _ in $(seq 100); do
    base=$(head -n 1 "$portfile")
    [[ -n "$base" ]] && break
    kill -0 "$simulator_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$base" ]]; then
    echo "the engine simulator did not start" >&2
    exit 1
  fi
  base=http://127.0.0.1:$base
}

# The browser of the runs below: a stand-in for xdg-open that writes down what it was asked to open.
make_browser_stub() {
  mkdir -p "$work/stub"
  cat >"$work/stub/xdg-open" <<'STUB'
#!/bin/sh
printf '%s\n' "$*" >>"$KF_OPENED_RECORD"
STUB
  chmod 755 "$work/stub" "$work/stub/xdg-open"
}

# start_window NAME PROGRAM [COMMAND PREFIX...]: starts PROGRAM on the display against the simulator and
# waits (at most a minute: a bound, not a measure) until it has opened the home page, which it does
# after the skin step of its start-up. Sets program_pid; its output goes to $work/NAME.log. Returns
# 1 when the program ended or never got there.
start_window() {
  local name=$1 program=$2
  shift 2
  local record=$work/$name.opened
  : >"$record"
  chmod 666 "$record"
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" PATH="$work/stub:$PATH" KF_OPENED_RECORD="$record" \
    KESTRELFIND_ENGINE_URL="$base" KESTRELFIND_VERSION_URL="$base/version.html" \
    KESTRELFIND_HOME_URL="$base/" "$@" "$program" >"$work/$name.log" 2>&1 &
  program_pid=$!
  for _ in $(seq 600); do
    if grep -qxF "$base/" "$record"; then
      return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "--- $name output:" >&2
  cat "$work/$name.log" >&2
  return 1
}

# The files that the running program has mapped, one path a line.
mapped_files() { awk 'NF >= 6 { print $6 }' "/proc/$1/maps" 2>/dev/null | sort -u; }

# check_installed_window_starts NAME PREFIX_ROOT: the program in PREFIX_ROOT/bin starts, loads the
# skin engine library from PREFIX_ROOT/lib/kestrelfind and writes nothing next to itself.
check_installed_window_starts() {
  local name=$1 root=$2
  local program=$root/bin/kestrelfind
  local before after
  before=$(ls -A "$root/bin")
  if start_window "$name" "$program"; then
    pass "$name: the installed window program starts and gets through its start-up"
    local mapped
    mapped=$(mapped_files "$program_pid")
    if grep -qxF "$root/lib/kestrelfind/SkinH_EL.dll" <<<"$mapped"; then
      pass "$name: it loaded the skin engine library from lib/kestrelfind"
    else
      fail "$name: $root/lib/kestrelfind/SkinH_EL.dll is not loaded; skin files mapped: $(grep -i skin <<<"$mapped")"
    fi
  else
    fail "$name: the installed window program did not get through its start-up"
  fi
  stop_program
  after=$(ls -A "$root/bin")
  [[ "$before" == "$after" ]] && pass "$name: nothing written next to the program" \
    || fail "$name: the program wrote into its folder: $(ls -A "$root/bin" | tr '\n' ' ')"
}
