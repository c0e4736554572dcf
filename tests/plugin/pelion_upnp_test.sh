#!/usr/bin/env bash
# The chat plugin against a real UPnP router daemon, in the home network of
# upnp_router_lib.sh, with the chat server outside. The plugin maps its
# listen port once at start-up under "Pelion_Client"; an independent UPnP
# client (upnpc) must list the mapping and the chat server's port check
# must pass through it. Its shutdown leaves the chat network and then
# removes the mapping; a plugin started by a client removes its mapping
# too when the client goes away.
#
#   pelion_upnp_test.sh PROGRAM_DIR SOURCE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (not root, tools missing).
set -uo pipefail
program="${1:?program folder}"
source="${2:?source folder}"

# shellcheck source=../support/netns_test_lib.sh
. "$(dirname "$0")/../support/netns_test_lib.sh"
# shellcheck source=../support/upnp_router_lib.sh
. "$(dirname "$0")/../support/upnp_router_lib.sh"
tag="orvapupnp$$"
netns_require "$tag"
router_require
netns_start
router_network_start "$tag" "$program" "$source" --chat-port 5910

# plugin_folder DIR: a client folder DIR with the plugin in DIR/Plugin.
plugin_folder() {
  mkdir -p "$1/Plugin"
  cp "$program/Pelion_Client" "$1/Plugin/"
  printf '[Area/地域]\r\nArea_Code=250\r\n[Connection/接続]\r\nUse_UPnP=0\r\n' |
    iconv -f UTF-8 -t CP932 >"$1/Orva_Client.ini"
}
# mapped LOG: the mapping is made, listed by upnpc, and usable from outside.
mapped() {
  wait_for "$1" "UPnPデバイスのポート" 40 || fail "no mapping attempt"
  grep -q "UPnPデバイスのポートを開放しました。" "$1" || fail "mapping failed"
  listing=$(router_mappings)
  echo "$listing" | grep -q "TCP  5911->10.80.1.2:5911  'Pelion_Client'" || fail "upnpc does not list the mapping: $listing"
  wait_for "$1" "ポートは正常に開放されています" 20 || fail "port check did not pass through the mapping"
}
# removed LOG: the removal is logged and upnpc lists no mapping any more.
removed() {
  wait_for "$1" "デバイスのポートを閉鎖しました。" 20 || fail "no removal logged"
  listing=$(router_mappings)
  echo "$listing" | grep -q "Pelion_Client" && fail "mapping left: $listing"
  echo "$listing" | grep -q "ExternalIPAddress = 11.22.33.1" || fail "upnpc could not ask the router: $listing"
}

# 1. A plugin on its own (no client): its shutdown, in its order.
plugin_folder "$work/alone"
ip netns exec "$home" "$program/Pelion_Client" --headless --no-plugin-port --folder "$work/alone/Plugin" \
  --servers 11.22.33.2 >"$work/alone.log" 2>&1 &
plugin=$!
pids+=($plugin)
mapped "$work/alone.log"
wait_for "$work/alone.log" "参加処理が完了しました" 20 || fail "the plugin did not join"
kill -TERM "$plugin"
for _ in $(seq 1 100); do kill -0 "$plugin" 2>/dev/null || break; sleep 0.2; done
kill -0 "$plugin" 2>/dev/null && fail "the plugin did not end"
removed "$work/alone.log"
left=$(grep -n "参加終了処理が完了しました" "$work/alone.log" | head -n 1 | cut -d: -f1)
unmapped=$(grep -n "デバイスのポートを閉鎖しました。" "$work/alone.log" | head -n 1 | cut -d: -f1)
[ -n "$left" ] && [ "$left" -lt "$unmapped" ] || fail "the mapping went before the leave"
[ -f "$work/alone/Plugin/Pelion_Client.ini" ] || fail "settings not saved at shutdown"

# 2. A plugin started by its client (which maps nothing itself): the
# client's end takes the plugin and its mapping with it.
plugin_folder "$work/client"
ip netns exec "$home" "$program/Orva_Client" --headless --log-stdout --folder "$work/client" \
  --servers 11.22.33.2 >"$work/client.log" 2>&1 &
client=$!
pids+=($client)
mapped "$work/client.log"
grep -q "プラグイン Pelion情報共有プラグイン と接続しました。" "$work/client.log" || fail "the plugin did not attach"
kill -TERM "$client"
for _ in $(seq 1 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
kill -0 "$client" 2>/dev/null && fail "the client did not end"
removed "$work/client.log"
for _ in $(seq 1 50); do [ -z "$(ip netns pids "$home")" ] && break; sleep 0.2; done
[ -z "$(ip netns pids "$home")" ] || fail "the plugin did not end with its client"
echo "PASS: the plugin mapped 5911 on miniupnpd, upnpc listed it, its shutdown and its client's end removed it"
