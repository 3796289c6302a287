#!/usr/bin/env bash
# Starts the real application under a virtual X server, each time in a fresh home, and takes a
# screenshot of the screen once the launch splash is over:
#   first-run     a first start: the first-run guide must stand over the window;
#   <lang>-<theme> the guide already done and a workspace of 30 real files (pictures, PDFs, text
#                 files): English in light and Japanese in dark appearance (all four pairings
#                 with PLIVET_SMOKE_ALL=1).
# Every screenshot must show something (many colours, not one flat fill).
set -euo pipefail
app=${1:?application binary}
out=${2:-$(mktemp -d)}
mkdir -p "$out"

# A one-page PDF whose page says `text`, with a correct cross-reference table.
make_pdf() {
  local file=$1 text=$2
  local stream="BT /F1 28 Tf 72 700 Td ($text) Tj ET"
  local objects=(
    "<< /Type /Catalog /Pages 2 0 R >>"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"
    "<< /Length ${#stream} >>
stream
$stream
endstream"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
  )
  local offsets=() i
  printf '%%PDF-1.4\n' > "$file"
  for i in "${!objects[@]}"; do
    offsets+=("$(stat -c %s "$file")")
    printf '%d 0 obj\n%s\nendobj\n' $((i + 1)) "${objects[$i]}" >> "$file"
  done
  local xref
  xref=$(stat -c %s "$file")
  {
    printf 'xref\n0 %d\n0000000000 65535 f \n' $((${#objects[@]} + 1))
    for i in "${offsets[@]}"; do printf '%010d 00000 n \n' "$i"; done
    printf 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' $((${#objects[@]} + 1)) "$xref"
  } >> "$file"
}

# Ten pictures, ten PDFs and ten text files in the workspace's month folder.
make_workspace() {
  local month=$1/Documents/PlivetWorkspace/vault/2024/05
  local topics=(travel invoice recipe contract garden music budget report poetry science) i
  mkdir -p "$month"
  for i in $(seq 0 9); do
    convert -size 640x480 -seed $((i + 1)) plasma:fractal "$month/photo-$i.jpg"
    make_pdf "$month/${topics[$i]}-$i.pdf" "The ${topics[$i]} file number $i"
    printf 'Notes on %s.\nThe %s plan for May, with the %s list and the %s summary.\n' \
      "${topics[$i]}" "${topics[$i]}" "${topics[$i]}" "${topics[$i]}" > "$month/${topics[$i]}-notes-$i.txt"
  done
}

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
# Inside the X server: start, wait for the window and the end of the splash, shoot, stop.
set -euo pipefail
app=$1; out=$2; name=$3; guide=$4
"$app" > "$out/$name.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Plivet Desktop"'; then break; fi
  sleep 0.2
done
# The splash plays about five seconds; the window may wait 2.5 s more for the first scan, and
# the first scan of a workspace ends with its catalog written.
sleep 8
for _ in $(seq 1 120); do
  if [ -f "$HOME/Documents/PlivetWorkspace/.plivet/catalog.json" ]; then break; fi
  sleep 0.5
done
sleep 3
if [ -n "$guide" ]; then
  for _ in $(seq 1 50); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$guide\""; then echo yes > "$out/$name.guide"; break; fi
    sleep 0.2
  done
  sleep 0.5
fi
import -window root "$out/$name.png"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$inner"

# run NAME LANGUAGE THEME WORKSPACE(yes/no) GUIDE-TITLE(empty: the guide is done)
run() {
  local name=$1 lang=$2 theme=$3 workspace=$4 guide=$5
  local home
  home=$(mktemp -d)
  mkdir -p "$home/.config/Plivet"
  local done=true
  [ -n "$guide" ] && done=false
  printf '{"appLanguage": "%s", "AppleLanguages": ["%s"], "plivet.themeMode": "%s", "plivet.onboardingDone": %s}\n' \
    "$lang" "$lang" "$theme" "$done" > "$home/.config/Plivet/defaults.json"
  [ "$workspace" = yes ] && make_workspace "$home"
  rm -f "$out/$name.png" "$out/$name.guide"
  # A second try when the virtual server could not be reached (another one took its display).
  local attempt
  for attempt in 1 2; do
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1440x900x24" "$inner" "$app" "$out" "$name" "$guide" || true
    grep -q "could not connect to display" "$out/$name.log" || break
  done
  rm -rf "$home"

  [ -f "$out/$name.png" ] || { echo "$name: no screenshot taken"; cat "$out/$name.log" || true; exit 1; }
  local colours
  colours=$(identify -format '%k' "$out/$name.png")
  echo "$name: $out/$name.png, $colours colours"
  if [ "$colours" -lt 3 ]; then
    echo "$name: the screen is blank"
    cat "$out/$name.log" || true
    exit 1
  fi
  if [ -n "$guide" ] && [ ! -f "$out/$name.guide" ]; then
    echo "$name: the first-run guide did not appear"
    cat "$out/$name.log" || true
    exit 1
  fi
}

run first-run en light no "Welcome to Plivet"
run en-light en light yes ""
run ja-dark ja dark yes ""
# The other two pairings on request (PLIVET_SMOKE_ALL=1), for a look at every screenshot.
if [ -n "${PLIVET_SMOKE_ALL:-}" ]; then
  run en-dark en dark yes ""
  run ja-light ja light yes ""
fi
