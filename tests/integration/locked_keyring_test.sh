#!/usr/bin/env bash
# The real program against a keyring that holds its storage key but stays locked, in a
# session whose unlock prompter fails: start ends with a dialog that says so, no second key
# is made, and once the keyring is unlocked the same key opens the same data.
source "$(dirname "$0")/program_test.sh"

quorix=$1

export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME/.config"
fallback_key=$XDG_DATA_HOME/quorix/secrets/box.key

# A session bus of our own whose system prompter is a program that fails at once.
mkdir -p "$work/services"
printf '[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=/bin/false\n' \
  >"$work/services/org.gnome.keyring.SystemPrompter.service"
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <servicedir>$work/services</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Runs the program in a fresh session until its log shows $2; $1 names the run, $3 is
# "unlock" to open the keyring with its password first.
run_until_line() {
  local unlock=
  [[ ${3:-} == unlock ]] && unlock="printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null;"
  setsid dbus-run-session --config-file="$work/session.conf" -- sh -c \
    "${unlock:-gnome-keyring-daemon --daemonize --components=secrets >/dev/null;} exec '$quorix'" \
    >"$work/$1.log" 2>&1 &
  pids+=($!)
  wait_for_line "$work/$1.log" "$2"
}

# Ends the session started last, the program and the keyring with it.
stop() {
  kill -- "-${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
}

# First start with an open keyring: the key goes into it.
run_until_line first '^\[INFO\] App: Received command line' unlock
stop
[[ -f $XDG_DATA_HOME/keyrings/login.keyring ]] || fail "no login keyring was written"
[[ ! -e $fallback_key ]] || fail "the key went to the fallback file"

# The keyring stays locked and cannot prompt: start ends, and says why.
run_until_line locked '^Start stopped: The keyring holds a storage key that could not be read'
# The main window and, above it, the dialog.
quorix_windows() { xwininfo -root -tree | grep -c '("quorix" "Quorix")' || true; }
for _ in $(seq 100); do
  (($(quorix_windows) >= 2)) && break
  sleep 0.1
done
(($(quorix_windows) >= 2)) || fail "no dialog says the keyring is locked"
grep -q 'ZONE' "$work/locked.log" && fail "the failure reached the zone"
[[ ! -e $fallback_key ]] || fail "a second key was made beside the locked one"
stop

# Unlocked again: the first key still opens the data.
run_until_line again '^\[INFO\] App: Received command line' unlock
grep -qE 'could not be read|Failed to init' "$work/again.log" && fail "the key was not found again"
stop
echo "locked keyring: all checks passed"
