# Shared by the shell tests that run programs in network namespaces of
# their own; source it. netns_require skips the test (exit 77) where
# namespaces cannot be made; netns_start gives `work` (a temporary
# folder), `pids` (processes to end) and `namespaces` (to remove), all
# cleaned up on exit (KEEP_LOGS=1 keeps the folder); fail prints the tail
# of every log in `work` and fails the test.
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
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  [ -n "${KEEP_LOGS:-}" ] && echo "logs in $work" || rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 40 "$f"; done
  exit 1
}
