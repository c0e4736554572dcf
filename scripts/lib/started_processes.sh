# Sourced by scripts that start several programs in the background and
# stop them on their way out. Each started process id goes into the array
# `pids`, in the order of starting.
pids=()

# Stops the started processes in the reverse order of their starting (the
# clients before the server they leave): SIGTERM, up to 10 s for each to
# end, then SIGKILL.
stop_started_processes() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
