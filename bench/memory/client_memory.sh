#!/usr/bin/env bash
# Resident memory of the client program in a 200-node network: the
# development server (orva_server), a swarm of nodes from the propagation
# simulator (bench_propagation --swarm), a headless client (Orva_Client
# --headless) and a windowed one (Orva_Client on Qt's offscreen platform,
# or with --xvfb on a virtual X display of its own) join; the sample
# detailed quake bulletin is published through orva_publish; once both
# clients have accepted it (and the windowed one has drawn its quake
# window) the script reads VmRSS and VmHWM from each client's
# /proc/PID/status. Everything runs on 127.77.x.y loopback addresses and
# stops when the script ends.
#
#   bash bench/memory/client_memory.sh [--build DIR] [--nodes N] [--xvfb] [--detail] [--keep]
#
# --build DIR: the build folder whose program/ holds the programs
# (default build); --nodes N: the size of the network including the two
# clients (default 200); --detail: the resident size of each client's
# largest mappings (libraries, heap) as well; --keep: keep the logs folder.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$top/build"
nodes=200
xvfb=0
keep=0
detail=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(realpath "$2")"; shift ;;
    --nodes) nodes="$2"; shift ;;
    --xvfb) xvfb=1 ;;
    --keep) keep=1 ;;
    --detail) detail=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
program="$build/program"
for p in orva_server orva_publish Orva_Client bench_propagation; do
  [ -x "$program/$p" ] || { echo "missing $program/$p (cmake --build $build --target $p)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/orva_memory.XXXXXX)"
source "$top/scripts/lib/started_processes.sh"
cleanup() {
  trap - INT TERM EXIT
  stop_started_processes
  if [ "$keep" = 1 ]; then echo "logs in $work"; else rm -rf "$work"; fi
}
trap cleanup INT TERM EXIT

# A TCP port that nothing listens on yet.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    [ -z "$(ss -Htln "sport = :$p")" ] && { echo "$p"; return; }
  done
}

# wait_for FILE TEXT SECONDS
wait_for() {
  for _ in $(seq 1 $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no \"$2\" in $1 within $3 s" >&2
  return 1
}

server_addr=127.77.0.1
port="$(free_port)"
admin="$(free_port)"
"$program/orva_server" --port "$port" --admin-port "$admin" --bind "$server_addr" --source 127.77.0.2 \
  --keys "$top/devnet/keys" --fanout 3 >"$work/server.log" 2>&1 &
pids+=($!)
sleep 1

swarm=$((nodes - 2))
echo "joining a swarm of $swarm nodes..."
"$program/bench_propagation" --swarm "$swarm" --total "$nodes" --net 127.78 --server "$server_addr:$port" \
  >"$work/swarm.log" 2>&1 &
pids+=($!)
wait_for "$work/swarm.log" "swarm ready" 600
grep "swarm ready" "$work/swarm.log"

# The client folders: the installed sounds, this build's version (no
# update notice), the main window on screen, no router, log level 0 (the
# bulletin's signature check is logged there), and otherwise the defaults.
client_folder() {  # NAME
  mkdir -p "$work/$1"
  ln -s "$program/snd" "$work/$1/snd"
  printf '[Version/バージョン]\r\nSoftware_Version=3.1011\r\n[System/システム]\r\nLogLevel=0\r\n[Connection/接続]\r\nIn_TaskTray=0\r\nUse_UPnP=0\r\n[Area/地域]\r\nArea_Code=250\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/$1/Orva_Client.ini"
}
client_folder headless
client_folder window
export SDL_AUDIODRIVER=dummy

"$program/Orva_Client" --headless --no-plugin-port --folder "$work/headless" --bind 127.77.0.11 \
  --servers "$server_addr:$port" >"$work/headless.log" 2>&1 &
headless_pid=$!
pids+=($headless_pid)

if [ "$xvfb" = 1 ]; then
  Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  platform="xcb on Xvfb $DISPLAY"
else
  export QT_QPA_PLATFORM=offscreen
  platform=offscreen
fi
"$program/Orva_Client" --no-plugin-port --folder "$work/window" --bind 127.77.0.12 \
  --servers "$server_addr:$port" --log-stdout >"$work/window.log" 2>&1 &
window_pid=$!
pids+=($window_pid)
wait_for "$work/headless.log" "参加処理が完了しました" 60
wait_for "$work/window.log" "参加処理が完了しました" 60

status() {  # PID FIELD
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
declare -A joined
for who in headless window; do
  pid_var="${who}_pid"
  joined[$who]="$(status "${!pid_var}" VmRSS)"
done

"$program/orva_publish" --admin-port "$admin" "$top/devnet/samples/quake_detail.txt" >"$work/publish.log" 2>&1 ||
  { cat "$work/publish.log" >&2; exit 1; }
wait_for "$work/headless.log" "署名検証に成功しました" 60
wait_for "$work/window.log" "署名検証に成功しました" 60
# The quake window is drawn on a later turn; let both settle.
sleep 5

echo "network: $nodes nodes ($swarm in the swarm), windowed client on $platform"
printf '%-10s %14s %22s %22s %8s\n' client "VmRSS joined" "VmRSS after bulletin" "VmHWM after bulletin" threads
for who in headless window; do
  pid_var="${who}_pid"
  pid="${!pid_var}"
  printf '%-10s %11s MB %19s MB %19s MB %8s\n' "$who" "$(mb "${joined[$who]}")" "$(mb "$(status "$pid" VmRSS)")" \
    "$(mb "$(status "$pid" VmHWM)")" "$(status "$pid" Threads)"
  awk '/^(Rss|Pss|Shared_Clean|Private_Clean|Private_Dirty):/ { printf "  %s %.1f MB", $1, $2 / 1024 } END { print "" }' \
    "/proc/$pid/smaps_rollup"
  if [ "$detail" = 1 ]; then
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "[anonymous]" : $6 }
         /^Rss:/ { rss[name] += $2 } /^Private_Dirty:/ { dirty[name] += $2 }
         END { for (n in rss) printf "%8.1f MB %8.1f MB dirty  %s\n", rss[n] / 1024, dirty[n] / 1024, n }' \
      "/proc/$pid/smaps" | sort -rn | awk 'NR <= 25'
  fi
done
