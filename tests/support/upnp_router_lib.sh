# A home network behind a real UPnP router daemon, for the shell tests of
# programs that map ports; source it after netns_test_lib.sh and
# netns_start. Three network namespaces: a home network (the program under
# test, 10.80.1.2), a gateway (miniupnpd with its nftables rules,
# masquerading the home network) and the outside (the network server on
# 11.22.33.2, and a second one on port 80 from which a program learns its
# address). Nothing leaves the namespaces; netns_cleanup removes them.

# router_require: skips the test (exit 77) when a tool is missing.
router_require() {
  export PATH="$PATH:/usr/sbin:/sbin"
  for tool in miniupnpd upnpc nft; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
}

# wait_for FILE TEXT SECONDS: true once FILE holds TEXT.
wait_for() {
  for _ in $(seq 1 $(($3 * 5))); do
    grep -q "$2" "$1" && return 0
    sleep 0.2
  done
  return 1
}

# router_mappings: the router's mapping list as an independent UPnP client
# (upnpc) in the home network sees it.
router_mappings() {
  ip netns exec "$home" timeout 20 upnpc -l 2>&1
}

# router_network_start TAG PROGRAM_DIR SOURCE_DIR [SERVER OPTION...]: sets
# `home`, `gate` and `outside` (also added to `namespaces`), starts the
# daemon and the two servers (the options go to the network server).
router_network_start() {
  local tag="$1" program="$2" source="$3"
  shift 3
  home="${tag}L"
  gate="${tag}G"
  outside="${tag}W"
  namespaces+=("$home" "$gate" "$outside")
  # Home 10.80.1.0/24 (program .2, gateway .1); outside 11.22.33.0/24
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
    --region-interval 0 --keys "$source/devnet/keys" "$@" >"$work/server.log" 2>&1 &
  pids+=($!)
  ip netns exec "$outside" "$program/orva_server" --bind 11.22.33.2 --port 80 --admin-port 0 \
    --region-interval 0 --keys "$source/devnet/keys" >"$work/web.log" 2>&1 &
  pids+=($!)
  sleep 1
}
