#!/usr/bin/env bash
# Fails when a file of the core library includes a Qt Widgets header (any header that the
# installed QtWidgets module ships, by either spelling).
set -euo pipefail
root=${1:?core source folder}
widgets=${2:?QtWidgets header folder}
[ -d "$widgets" ] || { echo "no QtWidgets headers at $widgets"; exit 1; }
status=0
while IFS= read -r line; do
  header=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
  base=${header##*/}
  if [[ $header == QtWidgets/* ]] || { [[ $header != */* ]] && [ -f "$widgets/$base" ]; }; then
    echo "widget header in core: $line"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][Qq]' "$root" --include='*.h' --include='*.cpp' || true)
[ $status -eq 0 ] && echo "no widget header in $root"
exit $status
