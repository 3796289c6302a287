#!/usr/bin/env bash
# Starts the real application under a virtual X server, waits for its window, takes a screenshot
# of the screen and checks that it shows something (many colours, not one flat fill).
set -euo pipefail
app=${1:?application binary}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

inner=$(mktemp)
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1; out=$2
"$app" > "$out/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Plivet Desktop"'; then break; fi
  sleep 0.2
done
sleep 2
import -window root "$out/screen.png"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$inner"

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1440x900x24" "$inner" "$app" "$out"
rm -f "$inner"

[ -f "$out/screen.png" ] || { echo "no screenshot taken"; cat "$out/app.log" || true; exit 1; }
colours=$(identify -format '%k' "$out/screen.png")
echo "screenshot: $out/screen.png, $colours colours"
if [ "$colours" -lt 3 ]; then
  echo "the screen is blank"
  cat "$out/app.log" || true
  exit 1
fi
