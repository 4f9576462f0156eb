# Sourced by the scripts that run the real program: a work directory removed at exit, the
# programs they started (in `pids`) killed at exit, and the checks' helpers.
set -euo pipefail

work=$(mktemp -d)
pids=()
# A program started with setsid goes with everything it started.
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}

# Waits up to 30 s for a line matching $2 in file $1.
wait_for_line() {
  for _ in $(seq 300); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line matching '$2' in $1"
}
