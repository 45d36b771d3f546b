#!/usr/bin/env bash
# Starts the built door with a local logon in ./run, preparing that folder on first use: its own
# configuration file, the drive folder the default protocol table points into, the ADS folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

door="$build/door/boardkeep"
if [ ! -x "$door" ]; then
  echo "run-local: $door is not built; run 'make build' first" >&2
  exit 1
fi

# BK_RUN_DIR moves the folder elsewhere (the end-to-end test of this script uses it).
run="${BK_RUN_DIR:-$root/run}"
mkdir -p "$run/ADS" "$run/drive_c/bbs/protocol" "$run/drive_c/bbs/utils"

# Five lines: BBS type, drop-file folder, board name, sysop name, locked port rate.
if [ ! -e "$run/boardkeep.cfg" ]; then
  printf 'GAP\r\n.\r\nLocal Test Board\r\nLocal Sysop\r\n0\r\n' >"$run/boardkeep.cfg"
fi

# The default table runs C:\BBS\PROTOCOL\DSZ.EXE and C:\BBS\UTILS\PKZIP.EXE: link the built
# stand-ins there (names are found without regard to case).
link_tool() {
  local built="$build/compat/$1" target="$2"
  if [ -x "$built" ]; then
    ln -sfn "$built" "$target"
  fi
}
link_tool dsz "$run/drive_c/bbs/protocol/dsz.exe"
link_tool pkzip "$run/drive_c/bbs/utils/pkzip.exe"

cd "$run"
export BOARDKEEP_DRIVE_C="$run/drive_c"
exec "$door" boardkeep.cfg /L
