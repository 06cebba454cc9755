#!/usr/bin/env bash
# `make run`: starts the local dispatch service with demo data (when it is built) and the desktop
# program against it. Without a display the program runs on a virtual one (Xvfb, a private
# session bus and openbox) and a screenshot of its window is saved. Ctrl+C stops everything.
#
#   BUILD_DIR        build folder (default build)
#   UMBRA_SCREENSHOT where the screenshot goes without a display (default <build>/screenshot.png)
#   UMBRA_RUN_ONCE=1 without a display: exit after the screenshot (for scripts and CI)
#   UMBRA_SCREENSHOT_DELAY seconds between the window appearing and the screenshot (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
host=$build_dir/bin/umbra-vazovodo
dispatch=$build_dir/bin/umbra-dispatch
port=8787
pids=()

stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

[ -x "$host" ] || { echo "The desktop program is not built ($host); run \`make build\`." >&2; exit 1; }

start_dispatch() {
  local data=$HOME/.local/share/zer.azozududazezu.vud-dispatch
  mkdir -p "$data"
  echo "Starting the local dispatch service on 127.0.0.1:$port (data in $data)"
  echo "Mail it sends (e-mail confirmation, password reset, job alerts) is written as .eml files to $data/mail"
  "$dispatch" --listen "127.0.0.1:$port" --data "$data" --demo \
    --allow-origin umbra://localhost --allow-origin http://127.0.0.1:5173 --allow-origin http://127.0.0.1:4173 &
  pids+=($!)
  local tries=0
  until [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)" != "000" ]; do
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "The dispatch service stopped (is port $port taken?)." >&2; exit 1; }
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "The dispatch service did not answer on port $port." >&2; exit 1; }
    sleep 0.2
  done
  cat <<'SIGNINS'

Demo sign-ins (password: demo-password-1!)
  operator@demo.test       operator
  mechanic@demo.test       mechanic
  mechanic2@demo.test      mechanic (a second one, to race for a job)
  newmechanic@demo.test    mechanic, not yet verified
  mechanic3@demo.test      mechanic, payouts not finished, ID not checked
  newoperator@demo.test    operator whose e-mail is not confirmed yet
  dispatch@demo.test       dispatcher (two-step secret JBSWY3DPEHPK3PXP)
  owner@demo.test          owner (two-step secret JBSWY3DPEHPK3PXP)

SIGNINS
}

# A virtual display with a private session bus and a window manager; sets DISPLAY and the bus.
start_virtual_display() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
  pids+=($!)
  local tries=0
  until [ -s "$number_file" ]; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "Xvfb did not start." >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$number_file")"
  rm -f "$number_file"
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  pids+=("$(sed -n 2p <<<"$bus")")
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
}

if [ -x "$dispatch" ]; then
  start_dispatch
else
  echo "The local dispatch service is not built; the program uses the settings it was built with (UMBRA_CONFIG=${UMBRA_CONFIG:-local})."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot=${UMBRA_SCREENSHOT:-$build_dir/screenshot.png}
  echo "No display found: running the program on a virtual display (Xvfb)."
  start_virtual_display
  "$host" &
  pids+=($!)
  host_pid=$!
  if ! timeout 30 xdotool search --sync --onlyvisible --name '^Umbra Vazovodo$' >/dev/null; then
    echo "The program's window did not appear." >&2
    exit 1
  fi
  sleep "${UMBRA_SCREENSHOT_DELAY:-3}"  # let the page paint
  import -window root "$shot"
  echo "Screenshot of the window saved to $shot"
  [ "${UMBRA_RUN_ONCE:-}" = 1 ] && exit 0
  echo "The program keeps running on $DISPLAY; press Ctrl+C to stop."
  wait "$host_pid" || true
else
  "$host" &
  pids+=($!)
  wait "$!" || true
fi
