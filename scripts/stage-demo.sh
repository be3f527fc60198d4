#!/usr/bin/env bash
# Stages the demo installation of a build into a directory, as a user's machine holds it before
# the launcher runs: app.conf.dat sealed from scripts/demo/app-config.json, config.ini, the
# recording telemetry.dll and ZEV.exe stand-ins and a component-swap request.
# usage: stage-demo.sh BUILD_DIR DEST_DIR (DEST_DIR is replaced)
#
# DEST/launcher/                       launcher.exe, config.ini
# DEST/launcher/<version>/             app.conf.dat, telemetry.dll, ZEV.exe, core.dll (old), app.replace.req.dat
# DEST/launcher/<version>/temp/        the replacements the main client downloaded earlier
# DEST/outside.dll                     a file outside the installation the swap must not touch
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: stage-demo.sh BUILD_DIR DEST_DIR" >&2; exit 2; }
build=$(realpath -m -- "$1")
demo=$(realpath -m -- "$2")
run() { "$here/cmake/wine-run.sh" "$build/wineprefix" "$@"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
launcher_exe=$build/src/launcher/launcher.exe
zev_exe=$build/tests/programs/zev/ZEV.exe
telemetry_dll=$build/tests/programs/telemetry/telemetry_standin.dll
appconf_exe=$build/tools/appconf/appconf.exe
for f in "$zev_exe" "$telemetry_dll"; do
    [ -f "$f" ] || { echo "stage-demo: $f is missing (the build needs LAUNCHER_BUILD_TESTS=ON)" >&2; exit 1; }
done

rm -rf "$demo"
launcher_dir=$demo/launcher
app_dir=$launcher_dir/$version
mkdir -p "$app_dir/temp/plugins"
cp "$launcher_exe" "$launcher_dir/"
cp "$zev_exe" "$app_dir/"
cp "$telemetry_dll" "$app_dir/telemetry.dll"
run "$appconf_exe" seal "Z:$here/scripts/demo/app-config.json" "Z:$app_dir/app.conf.dat" \
    --private-key "Z:$here/keys/development/app-config-private.pem" </dev/null >"$demo/appconf.log" 2>&1 \
    || { cat "$demo/appconf.log" >&2; echo "stage-demo: cannot seal the configuration" >&2; exit 1; }
# The user's config.ini names another channel and leaves cps empty: the channel wins, the rest is
# filled in from the configuration.
printf '; written by the demo\r\n[ZEV]\r\nchannel=7\r\ncps=\r\n' >"$launcher_dir/config.ini"
printf 'old core' >"$app_dir/core.dll"
printf 'new core' >"$app_dir/temp/core.dll"
printf 'new render' >"$app_dir/temp/plugins/render.dll"
# The third name reaches outside the installation: the launcher must refuse it.
printf 'must stay' >"$demo/outside.dll"
printf 'attacker' >"$launcher_dir/outside.dll"
cat >"$app_dir/app.replace.req.dat" <<'REQ'
{"id":"demo-1","gameBiz":"zev_global","file_list":[],"need_replace_file_list":[
 {"name":"core.dll","md5":"0b7c"},{"name":"plugins\\render.dll"},{"name":"..\\..\\outside.dll"}]}
REQ
