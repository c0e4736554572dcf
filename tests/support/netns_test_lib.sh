# Shared by the shell tests that run programs in network namespaces of
# their own; source it. netns_require skips the test (exit 77) where
# namespaces cannot be made; netns_start gives `work` (a temporary
# folder), `pids` (processes to end) and `namespaces` (to remove, with
# whatever still runs in them), all cleaned up on exit (KEEP_LOGS=1 keeps
# the folder); fail prints the tail of every log in `work` and fails the
# test.
netns_require() {  # TAG
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: network namespaces need root"
    exit 77
  fi
  if ! ip netns add "${1}probe" 2>/dev/null; then
    echo "SKIP: cannot create network namespaces here"
    exit 77
  fi
  ip netns del "${1}probe"
}

netns_start() {
  work="$(mktemp -d)"
  pids=()
  namespaces=()
  trap netns_cleanup EXIT
}

netns_cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  sleep 1
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  # Programs that the test's programs started (plugins) run on in the
  # namespaces; they end with them.
  local left=()
  for ns in "${namespaces[@]}"; do left+=($(ip netns pids "$ns" 2>/dev/null)); done
  if [ ${#left[@]} -gt 0 ]; then
    kill -TERM "${left[@]}" 2>/dev/null
    sleep 1
    kill -KILL "${left[@]}" 2>/dev/null
  fi
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  [ -n "${KEEP_LOGS:-}" ] && echo "logs in $work" || rm -rf "$work"
}

# netns_star HUB NAMESPACE=ADDRESS...: each namespace (made here, with its
# own loopback up) gets eth0 with ADDRESS/24, linked by a veth pair to a
# bridge in the namespace HUB. All of them go into `namespaces`.
netns_star() {
  local hub="$1" i=0 entry ns
  shift
  namespaces+=("$hub")
  ip netns add "$hub" || fail "namespace $hub"
  ip -n "$hub" link add br0 type bridge
  ip -n "$hub" link set br0 up
  for entry in "$@"; do
    ns="${entry%%=*}"
    namespaces+=("$ns")
    ip netns add "$ns" || fail "namespace $ns"
    ip -n "$hub" link add "v$i" type veth peer name eth0 netns "$ns"
    ip -n "$hub" link set "v$i" master br0 up
    ip -n "$ns" addr add "${entry#*=}/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
    i=$((i + 1))
  done
}

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 40 "$f"; done
  exit 1
}
