#!/usr/bin/env bash
# Fails when a file of a core module includes a header of a module that does not stand below it.
# The order is read from the table of the core README: one row per module, "| level | `name` | …";
# a module may include its own headers and those of any module of a lower level, nothing else.
# Every folder of the core library must have a row.
set -euo pipefail
root=${1:?core source folder}
readme=${2:?README holding the module table}
declare -A level=()
while IFS='|' read -r _ n name _; do
  n=${n//[[:space:]]/}
  name=${name//[[:space:]\`]/}
  [[ $n =~ ^[0-9]+$ && -n $name ]] && level[$name]=$n
done < <(grep -E '^\|[[:space:]]*[0-9]+[[:space:]]*\|' "$readme")
[ ${#level[@]} -gt 0 ] || { echo "no module table in $readme"; exit 1; }
status=0
for dir in "$root"/*/; do
  module=$(basename "$dir")
  [ -n "${level[$module]:-}" ] || { echo "module $module has no row in $readme"; status=1; }
done
pattern='^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](([a-z0-9_]+)/[^>"]*)[>"]'
while IFS= read -r hit; do
  [[ $hit =~ $pattern ]] || continue
  rel=${BASH_REMATCH[1]#"$root"/}
  line=${BASH_REMATCH[2]}
  module=${rel%%/*}
  header=${BASH_REMATCH[3]}
  target=${BASH_REMATCH[4]}
  [ -n "${level[$target]:-}" ] && [ -n "${level[$module]:-}" ] || continue
  if [ "$target" != "$module" ] && [ "${level[$target]}" -ge "${level[$module]}" ]; then
    echo "$rel:$line: includes $header: $module may include only modules below it"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][a-z0-9_]+/' "$root" --include='*.h' --include='*.cpp' || true)
[ $status -eq 0 ] && echo "every include of $root points down the module order"
exit $status
