#!/usr/bin/env bash
# Builds the Debian package from the build and checks what apt will read from it.
source "$(dirname "$0")/program_test.sh"

build=$1

(cd "$build" && cpack -B "$work/package" >"$work/cpack.log") || fail "cpack failed"
deb=$(ls "$work"/package/quorix_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-3-0 libhandy-1-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libsqlite3-0 glib-networking; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/quorix ./usr/libexec/quorix/quorix_js_runner ./usr/share/applications/ \
    ./usr/share/quorix/docs/url_scheme.md ./usr/share/quorix/docs/import_openai.md; do
  [[ "$contents" == *" $file"* ]] || fail "the package lacks $file"
done
echo "package: all checks passed"
