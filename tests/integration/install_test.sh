#!/usr/bin/env bash
# Installs the build into a prefix, moves the installed tree elsewhere, and starts the moved
# program: it must run from its own tree alone, with its desktop files valid.
source "$(dirname "$0")/program_test.sh"

build=$1
app_id=$2

cmake --install "$build" --prefix "$work/staged" >"$work/install.log" || fail "install failed"
mv "$work/staged" "$work/moved"
prefix="$work/moved"

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "invalid desktop entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" \
  >"$work/appstream.log" || fail "invalid metainfo"
[[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ]] || fail "no app icon"
[[ -f "$prefix/share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg" ]] || fail "no symbolic icon"

# The documents the about and backup pages open are where the program looks for them.
for doc in url_scheme.md import_openai.md; do
  [[ -s "$prefix/share/quorix/docs/$doc" ]] || fail "no installed $doc"
done

# The helper sits where the program looks for it, and runs.
[[ $(echo '6 * 7' | "$prefix/libexec/quorix/quorix_js_runner") == 42 ]] \
  || fail "the installed JavaScript helper does not run"

mkdir -p "$work/home/.config"
HOME="$work/home" LD_LIBRARY_PATH= "$prefix/bin/quorix" >"$work/installed.log" 2>&1 &
pids+=($!)
wait_for_line "$work/installed.log" '^\[INFO\] App: Received command line: \[\]$'
xwininfo -root -tree | grep -qE '"Quorix": \("quorix" "Quorix"\)' || fail "no Quorix window"
grep -q "$prefix/lib/quorix/libquorix_app.so" "/proc/${pids[0]}/maps" \
  || fail "the program did not load its library from the installed tree"
grep -q "$build/" "/proc/${pids[0]}/maps" && fail "the program loaded files from the build tree"
echo "install: all checks passed"
