#!/usr/bin/env bash
# The protocol suite's client scenarios, each run against the client's driver program. The
# scenarios the baseline lists must still fail, so a fix shows as a stale entry.
# Usage: mcp_conformance_test.sh SERVERS_DIR DRIVER
set -uo pipefail
servers=$(realpath "$1")
driver=$(realpath "$2")
baseline="$(cd "$(dirname "$0")" && pwd)/mcp_conformance_baseline.yml"
suite="$servers/node_modules/@modelcontextprotocol/conformance/dist/index.js"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The suite writes its results into the working folder.
cd "$work" || exit 1

scenarios=(initialize tools_call sse-retry elicitation-sep1034-client-defaults)
mapfile -t -O ${#scenarios[@]} scenarios < <(node "$suite" list | sed -n 's/^ *- \(auth\/.*\)$/\1/p')
((${#scenarios[@]} > 4)) || { echo "The suite listed no sign-in scenarios; is it installed?"; exit 1; }

# One at a time: the retry scenario measures the client's timing.
failed=0
for scenario in "${scenarios[@]}"; do
  if ! node "$suite" client --command "$driver" --scenario "$scenario" \
      --expected-failures "$baseline" >"$work/output" 2>&1; then
    failed=$((failed + 1))
    echo "FAILED: $scenario"
    tail -n 30 "$work/output"
  fi
done
echo "$((${#scenarios[@]} - failed)) passed, $failed failed"
((failed == 0))
