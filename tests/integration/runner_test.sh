#!/usr/bin/env bash
# Starts the real program twice in the current desktop session and checks what a user
# would see: one window, the second launch's arguments reaching the first, the data
# directory created, and a start-up failure printed instead of a crash.
source "$(dirname "$0")/program_test.sh"

quorix=$1

quorix_windows() {
  xwininfo -root -tree | grep -cE '"Quorix": \("quorix" "Quorix"\) +1280x720' || true
}

# First start: the data directory and its sub-directories appear under HOME.
mkdir -p "$work/home/.config"
HOME="$work/home" "$quorix" >"$work/primary.log" 2>&1 &
pids+=($!)
wait_for_line "$work/primary.log" '^\[INFO\] App: Received command line: \[\]$'
for dir in dl file audio video img cache; do
  [[ -d "$work/home/.config/Quorix/$dir" ]] || fail "missing data directory $dir"
done
[[ $(quorix_windows) == 1 ]] || fail "expected one 1280x720 window titled Quorix"

# Second launch: it hands over its arguments, opens no window of its own and exits 0.
HOME="$work/home" "$quorix" one two >"$work/second.log" 2>&1 || fail "second launch exited $?"
wait_for_line "$work/primary.log" '^\[INFO\] App: Received command line: \[one, two\]$'
[[ $(quorix_windows) == 1 ]] || fail "the second launch opened another window"
# Without a sync storage nothing syncs, so nothing reached the zone.
grep -q '^\[ZONE\]' "$work/primary.log" && fail "a normal start reached the zone"
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true

# A HOME where the data directory cannot be made: the zone prints the failure and the
# window stays up, empty.
mkdir -p "$work/bare"
echo "a file, not a directory" >"$work/bare/.config"
HOME="$work/bare" "$quorix" >"$work/bare.log" 2>&1 &
pids+=($!)
wait_for_line "$work/bare.log" "^\[ZONE\] Creation failed, path = '$work/bare/.config/Quorix'"
sleep 0.5
kill -0 "${pids[1]}" 2>/dev/null || fail "the app ended after a start-up failure"
[[ $(quorix_windows) == 1 ]] || fail "the window did not stay up"
echo "runner: all checks passed"
