#!/usr/bin/env bash
# Fails when a file of the core library includes a Qt Widgets header (any header that the
# installed QtWidgets module ships, by either spelling).
set -euo pipefail
root=${1:?core source folder}
widgets=${2:?QtWidgets header folder}
[ -d "$widgets" ] || { echo "no QtWidgets headers at $widgets"; exit 1; }
# The module's header names as one alternation, dots escaped.
names=$(find "$widgets" -maxdepth 1 \( -type f -o -type l \) -printf '%f\n' | sed 's/[.+]/\\&/g' | paste -sd'|')
[ -n "$names" ] || { echo "no headers in $widgets"; exit 1; }
if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](QtWidgets/[^>\"]+|($names))[>\"]" "$root" \
     --include='*.h' --include='*.cpp'; then
  echo "widget headers in core: the lines above"
  exit 1
fi
echo "no widget header in $root"
