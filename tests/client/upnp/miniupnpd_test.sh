#!/usr/bin/env bash
# The client against a real UPnP router daemon, in the home network of
# upnp_router_lib.sh. The client joins with Use_UPnP=1 and maps its listen
# port; an independent UPnP client (upnpc) must list the mapping, the
# server's port check must pass through it, and the client's shutdown
# removes it.
#
#   miniupnpd_test.sh PROGRAM_DIR SOURCE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (not root, tools missing).
set -uo pipefail
program="${1:?program folder}"
source="${2:?source folder}"

# shellcheck source=../../support/netns_test_lib.sh
. "$(dirname "$0")/../../support/netns_test_lib.sh"
# shellcheck source=../../support/upnp_router_lib.sh
. "$(dirname "$0")/../../support/upnp_router_lib.sh"
tag="orvaupnp$$"
netns_require "$tag"
router_require
netns_start
router_network_start "$tag" "$program" "$source"

folder="$work/client"
mkdir -p "$folder"
printf '[System/システム]\r\nLogLevel=0\r\n[Connection/接続]\r\nUse_UPnP=1\r\nPort_Listen=1\r\nListen_Port=6911\r\n' |
  iconv -f UTF-8 -t CP932 >"$folder/Orva_Client.ini"
ip netns exec "$home" "$program/Orva_Client" --headless --log-stdout --folder "$folder" \
  --servers 11.22.33.2 >"$work/client.log" 2>&1 &
client=$!
pids+=($client)

wait_for "$work/client.log" "デバイスのポートを開放" 40 || fail "the client made no mapping attempt"
grep -q "UPnPデバイス(Orva Test Gateway)が見つかりました。" "$work/client.log" || fail "router not named"
grep -q "デバイスのポートを開放しました。" "$work/client.log" || fail "mapping failed"
listing=$(router_mappings)
echo "$listing" | grep -q "TCP  6911->10.80.1.2:6911  'Orva_Client'" || fail "upnpc does not list the mapping: $listing"
# The server checks the port from outside, through the gateway's mapping.
wait_for "$work/client.log" "ポートは正常に開放されています" 20 || fail "port check did not pass through the mapping"

kill -TERM "$client"
for _ in $(seq 1 200); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
kill -0 "$client" 2>/dev/null && fail "client did not end"
grep -q "デバイスのポートを閉鎖しました。" "$work/client.log" || fail "no removal logged"
listing=$(router_mappings)
echo "$listing" | grep -q "Orva_Client" && fail "mapping left after shutdown: $listing"
echo "$listing" | grep -q "ExternalIPAddress = 11.22.33.1" || fail "upnpc could not ask the router: $listing"
echo "PASS: the client mapped 6911 on miniupnpd, upnpc listed it, the shutdown removed it"
