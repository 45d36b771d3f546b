#!/usr/bin/env bash
# Removes what `make install` puts below PREFIX (inside DESTDIR when one is given): the build
# folder's install rules are run into a scratch folder to learn the files they install, those
# files are removed from the target, and then BoardKeep's own folders (lib/boardkeep,
# share/doc/boardkeep) where they are left empty. Shared folders such as bin/ stay.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
prefix=${2:-/usr/local}
destdir=${3:-}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
case "$prefix" in
  /*) ;;
  *) echo "uninstall: PREFIX must be an absolute path, not '$prefix'" >&2; exit 1 ;;
esac
if [ ! -f "$build/cmake_install.cmake" ]; then
  echo "uninstall: $build is not configured; run 'make build' first" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null

removed=0
while IFS= read -r -d '' staged; do
  target="$destdir${staged#"$scratch"}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "Removed: $target"
    removed=$((removed + 1))
  fi
done < <(find "$scratch" \( -type f -o -type l \) -print0)

# Deepest first, so that a folder emptied by its subfolders goes too.
while IFS= read -r -d '' staged; do
  relative=${staged#"$scratch"}
  case "$relative" in
    */boardkeep | */boardkeep/*)
      target="$destdir$relative"
      if [ -d "$target" ]; then rmdir --ignore-fail-on-non-empty -- "$target"; fi
      ;;
  esac
done < <(find "$scratch" -depth -mindepth 1 -type d -print0)

echo "uninstall: $removed files removed below $destdir$prefix"
