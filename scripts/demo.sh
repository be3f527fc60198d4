#!/usr/bin/env bash
# The main job: builds launcher.exe for Windows. (Running it on a staged demo installation
# comes with the start-up sequence.)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(bash "$here/scripts/build.sh" | tail -n1)
echo "built $build/src/launcher/launcher.exe"
