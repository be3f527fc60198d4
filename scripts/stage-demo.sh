#!/usr/bin/env bash
# Stages the demo installation of a build into a directory, as a user's machine would hold it
# before the launcher runs. usage: stage-demo.sh BUILD_DIR DEST_DIR (DEST_DIR is replaced)
#
# DEST/launcher/                       launcher.exe
# DEST/launcher/<version>/             ZEV.exe, core.dll (old), app.replace.req.dat
# DEST/launcher/<version>/temp/        the replacements the main client downloaded earlier
# DEST/outside.dll                     a file outside the installation the swap must not touch
set -euo pipefail
build=$1
demo=$2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
launcher_exe=$build/src/launcher/launcher.exe
zev_exe=$build/tests/programs/zev/ZEV.exe
[ -f "$zev_exe" ] || { echo "stage-demo: $zev_exe is missing (the build needs LAUNCHER_BUILD_TESTS=ON)" >&2; exit 1; }

rm -rf "$demo"
launcher_dir=$demo/launcher
app_dir=$launcher_dir/$version
mkdir -p "$app_dir/temp/plugins"
cp "$launcher_exe" "$launcher_dir/"
cp "$zev_exe" "$app_dir/"
printf 'old core' >"$app_dir/core.dll"
printf 'new core' >"$app_dir/temp/core.dll"
printf 'new render' >"$app_dir/temp/plugins/render.dll"
# The third name reaches outside the installation: joined blindly it would move
# launcher/outside.dll (temp\..\..) onto demo/outside.dll (..\..). The launcher must refuse it.
printf 'must stay' >"$demo/outside.dll"
printf 'attacker' >"$launcher_dir/outside.dll"
cat >"$app_dir/app.replace.req.dat" <<'REQ'
{"id":"demo-1","gameBiz":"zev_global","file_list":[],"need_replace_file_list":[
 {"name":"core.dll","md5":"0b7c"},{"name":"plugins\\render.dll"},{"name":"..\\..\\outside.dll"}]}
REQ
