#!/usr/bin/env bash
# The client against a real UPnP router daemon. Three network namespaces:
# a home network (the client), a gateway (miniupnpd with its nftables
# rules, masquerading the home network) and the outside (the network
# server, and a second one on port 80 from which the client learns its
# address). The client joins with Use_UPnP=1 and maps its listen port;
# an independent UPnP client (upnpc) must list the mapping, the server's
# port check must pass through it, and the client's shutdown removes it.
# Nothing leaves the namespaces; they are removed at the end.
#
#   miniupnpd_test.sh PROGRAM_DIR SOURCE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (not root, tools missing).
set -uo pipefail
program="${1:?program folder}"
source="${2:?source folder}"

# shellcheck source=../../support/netns_test_lib.sh
. "$(dirname "$0")/../../support/netns_test_lib.sh"
tag="orvaupnp$$"
netns_require "$tag"
export PATH="$PATH:/usr/sbin:/sbin"
for tool in miniupnpd upnpc nft; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done
netns_start
home="${tag}L"
gate="${tag}G"
outside="${tag}W"
namespaces=("$home" "$gate" "$outside")
wait_for() {  # FILE TEXT SECONDS
  for _ in $(seq 1 $(($3 * 5))); do
    grep -q "$2" "$1" && return 0
    sleep 0.2
  done
  return 1
}

# Home 10.80.1.0/24 (client .2, gateway .1); outside 11.22.33.0/24
# (gateway .1, server .2). The outside needs a public-looking range: the
# daemon refuses to map ports behind a private external address.
for ns in "$home" "$gate" "$outside"; do
  ip netns add "$ns" || fail "namespace $ns"
  ip -n "$ns" link set lo up
done
ip -n "$home" link add eth0 type veth peer name lan0 netns "$gate" || fail "veth home"
ip -n "$outside" link add eth0 type veth peer name wan0 netns "$gate" || fail "veth outside"
ip -n "$home" addr add 10.80.1.2/24 dev eth0
ip -n "$home" link set eth0 up
ip -n "$home" route add default via 10.80.1.1
ip -n "$home" route add 239.0.0.0/8 dev eth0
ip -n "$gate" addr add 10.80.1.1/24 dev lan0
ip -n "$gate" link set lan0 up
ip -n "$gate" addr add 11.22.33.1/24 dev wan0
ip -n "$gate" link set wan0 up
ip -n "$outside" addr add 11.22.33.2/24 dev eth0
ip -n "$outside" link set eth0 up
ip netns exec "$gate" sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward' || fail "forwarding in $gate"

# The gateway's rules: forward everything, masquerade the home network,
# and the chains the daemon fills with its mappings.
cat >"$work/rules.nft" <<'RULES'
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; oifname "wan0" masquerade; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
RULES
ip netns exec "$gate" nft -f "$work/rules.nft" || fail "nftables rules in $gate"
cat >"$work/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
http_port=5000
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
friendly_name=Orva Test Gateway
uuid=3d3cec3a-8cf0-11e0-98ee-00$(printf '%010d' $$)
lease_file=$work/leases
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 10.80.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
ip netns exec "$gate" miniupnpd -f "$work/miniupnpd.conf" -d -P "$work/miniupnpd.pid" >"$work/miniupnpd.log" 2>&1 &
pids+=($!)
wait_for "$work/miniupnpd.log" "HTTP listening" 10 || fail "miniupnpd did not start"

ip netns exec "$outside" "$program/orva_server" --bind 11.22.33.2 --admin-port 0 \
  --region-interval 0 --keys "$source/devnet/keys" >"$work/server.log" 2>&1 &
pids+=($!)
ip netns exec "$outside" "$program/orva_server" --bind 11.22.33.2 --port 80 --admin-port 0 \
  --region-interval 0 --keys "$source/devnet/keys" >"$work/web.log" 2>&1 &
pids+=($!)
sleep 1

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
listing=$(ip netns exec "$home" timeout 20 upnpc -l 2>&1)
echo "$listing" | grep -q "TCP  6911->10.80.1.2:6911  'Orva_Client'" || fail "upnpc does not list the mapping: $listing"
# The server checks the port from outside, through the gateway's mapping.
wait_for "$work/client.log" "ポートは正常に開放されています" 20 || fail "port check did not pass through the mapping"

kill -TERM "$client"
for _ in $(seq 1 200); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
kill -0 "$client" 2>/dev/null && fail "client did not end"
grep -q "デバイスのポートを閉鎖しました。" "$work/client.log" || fail "no removal logged"
listing=$(ip netns exec "$home" timeout 20 upnpc -l 2>&1)
echo "$listing" | grep -q "Orva_Client" && fail "mapping left after shutdown: $listing"
echo "$listing" | grep -q "ExternalIPAddress = 11.22.33.1" || fail "upnpc could not ask the router: $listing"
echo "PASS: the client mapped 6911 on miniupnpd, upnpc listed it, the shutdown removed it"
