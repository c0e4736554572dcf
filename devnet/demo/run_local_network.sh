#!/usr/bin/env bash
# A whole network on this machine: the development server, three headless
# clients on 127.0.0.2-127.0.0.4 and the windowed client on 127.0.0.5, each
# with its own folder under out/demo/. Once the windowed client has joined,
# the sample detailed quake bulletin is published, then a swarm of felt
# reports from the Kanto regions with a few far away, which the windowed
# client judges and shows in its user-quake window. Ctrl+C ends everything
# this script started.
#
# The server also serves the chat network on port 5910. The windowed client
# starts the chat plugin from its Plugin/ folder: one user of the chat. Two
# chat peers without a client of their own (--no-plugin-port) run beside the
# headless clients: on 127.0.0.2 with its window, the second user, who can
# chat with the first in all three channels; on 127.0.0.3 without one, a
# member that only relays.
#
# Only one process of a machine can hold the plugin port (TCP 6918): the
# headless clients run without it (--no-plugin-port), so the windowed client
# hosts the plugins: every program in out/demo/window/Plugin/, where
# --plugin FILE puts a copy of FILE (the option may be repeated).
#
#   bash devnet/demo/run_local_network.sh [--no-build] [--bulletin FILE] [--felt SWARM] [--no-felt]
#                                         [--plugin FILE]...
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$top"

build=1
bulletin="$top/devnet/samples/quake_detail.txt"
plugins=()
# Felt reports per region (REGION:COUNT/PEERS): many around Tokyo, fewer
# in the neighbouring regions, single ones in Osaka, Fukuoka and Sapporo.
felt="250:30/120,270:12/60,231:8/40,241:5/30,275:3/25,240:2/20,230:2/30,205:1/20,460:1/80,600:1/40,010:2/50"
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --bulletin) bulletin="$2"; shift ;;
    --plugin) plugins+=("$(realpath "$2")"); shift ;;
    --felt) felt="$2"; shift ;;
    --no-felt) felt="" ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$build" = 1 ]; then
  bash scripts/setup
  bash scripts/build
fi
program="${ORVA_DEMO_PROGRAMS:-$top/out/program}"  # the installed program folder
demo="$top/out/demo"
mkdir -p "$demo"

# Settings of one client folder, written once (a folder the user has set up
# keeps its own): the version of this build, so that no update notice
# comes up; the main window on screen rather than in the tray; no router
# asked to open a port for a network that lives on this machine; a region
# of its own, so that the region counts show a spread; and the log level.
client_settings() {  # FOLDER AREA LOGLEVEL
  [ -f "$1/Orva_Client.ini" ] && return 0
  printf '[Version/バージョン]\r\nSoftware_Version=3.1011\r\n[System/システム]\r\nLogLevel=%s\r\n[Connection/接続]\r\nIn_TaskTray=0\r\nUse_UPnP=0\r\n[Area/地域]\r\nArea_Code=%s\r\n' \
    "$3" "$2" | iconv -f UTF-8 -t CP932 >"$1/Orva_Client.ini"
}

# Started processes, the server first. They are stopped in the reverse
# order, so that the clients can still tell the server that they leave.
# Each runs in a session of its own: Ctrl+C reaches only this script, which
# then stops them in that order, instead of ending the server together with
# the clients whose leave it should still take.
source "$top/scripts/lib/started_processes.sh"
cleanup() {
  trap - INT TERM EXIT
  stop_started_processes
  echo "network stopped; logs are in $demo"
}
trap cleanup INT TERM EXIT

# The server listens on 127.0.0.1 only, where the clients are told to find
# it, so that nothing outside this machine reaches it; it opens its own
# connections from 127.0.0.10, since peers refuse links from 127.0.0.1.
setsid "$program/orva_server" --port 6910 --admin-port 6920 --bind 127.0.0.1 --source 127.0.0.10 \
  --chat-port 5910 --keys "$top/devnet/keys" >"$demo/server.log" 2>&1 &
pids+=($!)
sleep 1

areas=([2]=250 [3]=460 [4]=600)  # 東京, 大阪 北部, 福岡 福岡
for n in 2 3 4; do
  mkdir -p "$demo/peer$n"
  client_settings "$demo/peer$n" "${areas[n]}" 1
  setsid "$program/Orva_Client" --headless --no-plugin-port --folder "$demo/peer$n" --bind "127.0.0.$n" \
    --servers 127.0.0.1 >"$demo/peer$n.log" 2>&1 &
  pids+=($!)
  sleep 2
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  n=77
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  setsid Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  # A tray on the virtual display, so that the client's tray icon has a home.
  if command -v trayer >/dev/null; then
    setsid trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    pids+=($!)
  fi
  echo "No display found: the windowed client runs on the virtual display $DISPLAY."
fi
# Settings of one chat plugin folder, written once: the window on screen
# at LEFT, TOP (pixels), so that two chat windows do not cover each other.
chat_settings() {  # FOLDER LEFT TOP
  [ -f "$1/Pelion_Client.ini" ] && return 0
  printf '[Version/バージョン]\r\nSoftware_Version=1.1004\r\n[Connection/接続]\r\nIn_TaskTray=0\r\n[Window/ウインドウ]\r\nLeft=%d\r\nTop=%d\r\n' \
    $(($2 * 15)) $(($3 * 15)) | iconv -f UTF-8 -t CP932 >"$1/Pelion_Client.ini"
}

# Chat peers: the plugin program in the headless clients' Plugin folders,
# so that each reads its region from its client's settings; the one on
# 127.0.0.2 with its window (the second user), the other headless; no
# router is asked to map their ports.
chat_mode=([2]="" [3]="--headless")
for n in 2 3; do
  mkdir -p "$demo/peer$n/Plugin"
  chat_settings "$demo/peer$n/Plugin" 520 100
  setsid "$program/Plugin/Pelion_Client" ${chat_mode[n]} --no-plugin-port --no-upnp --log-stdout \
    --folder "$demo/peer$n/Plugin" --bind "127.0.0.$n" --servers 127.0.0.1 >"$demo/chat$n.log" 2>&1 &
  pids+=($!)
  sleep 1
done

mkdir -p "$demo/window/Plugin"
# The client's folder takes the installed sounds and help pages.
for d in snd help; do
  [ -e "$demo/window/$d" ] || ln -s "$program/$d" "$demo/window/$d"
done
cp -f "$program/Plugin/Pelion_Client" "$demo/window/Plugin/"
chat_settings "$demo/window/Plugin" 100 100
for plugin in "${plugins[@]}"; do cp -f "$plugin" "$demo/window/Plugin/"; done
# Log level 0: the window's log shows the bulletin's signature check and
# the quake window being filled.
client_settings "$demo/window" 120 0  # 宮城 北部
# No router is asked to map a port, by the client nor by the chat plugin it
# starts (--no-upnp is handed on).
setsid "$program/Orva_Client" --folder "$demo/window" --bind 127.0.0.5 --servers 127.0.0.1 \
  --no-upnp --log-stdout > >(tee "$demo/window.log") 2>&1 &
pids+=($!)

# wait_for_window_log TEXT SECONDS: true once the windowed client has logged TEXT.
wait_for_window_log() {
  for _ in $(seq 1 "$2"); do
    grep -q "$1" "$demo/window.log" 2>/dev/null && return 0
    sleep 1
  done
  return 1
}

echo "waiting for the windowed client to join..."
if wait_for_window_log "参加処理が完了しました" 90; then
  grep -o "プラグイン .* と接続しました。" "$demo/window.log" | sed 's/^/plugin attached: /' || true
  "$program/orva_publish" --admin-port 6920 --status || true
  echo "publishing $(basename "$bulletin")"
  if "$program/orva_publish" --admin-port 6920 "$bulletin"; then
    if wait_for_window_log "署名検証に成功しました" 30; then
      echo "the windowed client accepted the bulletin (see $demo/window.log)"
    else
      echo "the windowed client has not accepted the bulletin within 30 s (see $demo/window.log)"
    fi
  else
    echo "the bulletin reached no peer (see $demo/server.log)"
  fi
  if [ -n "$felt" ]; then
    sleep 3
    echo "publishing a swarm of felt reports: $felt"
    if "$program/orva_publish" --admin-port 6920 --felt "$felt" --over 20 | tail -n 1; then
      if wait_for_window_log "感知情報重複チェックは正常です" 10; then
        echo "the windowed client took the felt reports (its user-quake window shows the judgement)"
      else
        echo "the windowed client has not taken a felt report (see $demo/window.log)"
      fi
    else
      echo "the felt reports reached no peer (see $demo/server.log)"
    fi
  fi
else
  echo "the windowed client did not join within 90 s (see $demo/window.log)"
fi
echo "network running; Ctrl+C ends it"
wait
