#!/usr/bin/env bash
# Starts the Standalone app on a virtual X display, waits for its window,
# takes a screenshot of the screen, checks that the window shows the editor
# (the same picture the headless snapshot program draws), then asks the app to
# quit and checks that it exits cleanly.
#
#   standalone-smoke.sh <standalone app> <work folder> <snapshot program>
set -euo pipefail
app="$1" work="$2" snapshot_tool="$3"
magick_dir=/usr/bin   # ImageMagick's own tools, whatever else is on PATH

if [ -z "${SMOKE_INSIDE_X:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work/home"
  # The app keeps its settings under HOME; give it a throwaway one.
  exec env SMOKE_INSIDE_X=1 HOME="$work/home" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

"$snapshot_tool" "$work/expected.png" >/dev/null

"$app" >"$work/app.log" 2>&1 &
pid=$!

fail() {
  echo "standalone smoke: $*" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# The editor sits at the bottom of the window, above its 1-pixel border.
editor_geometry() {
  local info w h x y
  info="$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Jitterloom": ("Jitterloom"' || true)"
  [ -n "$info" ] || return 1
  read -r w h x y < <(sed -E 's/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/' <<<"$info")
  [ "$w" -ge 800 ] && [ "$h" -ge 600 ] || return 1
  local border=$(((w - 800) / 2))
  echo "800x600+$((x + border))+$((y + h - 600 - border))"
}

# Root-mean-square difference, 0 (same) to 1.
difference() {
  "$magick_dir/compare" -metric RMSE "$1" "$2" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/' || true
}

matched=""
for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || fail "the app exited early: $(cat "$work/app.log")"
  if geometry="$(editor_geometry)"; then
    "$magick_dir/import" -window root "$work/screen.png"
    "$magick_dir/convert" "$work/screen.png" -crop "$geometry" +repage -alpha off "$work/editor.png"
    "$magick_dir/convert" "$work/expected.png" -alpha off "$work/expected-rgb.png"
    rmse="$(difference "$work/editor.png" "$work/expected-rgb.png")"
    if awk -v d="$rmse" 'BEGIN { exit !(d != "" && d < 0.03) }'; then
      matched="$geometry (difference $rmse)"
      break
    fi
  fi
  sleep 0.5
done

[ -n "$matched" ] || fail "no window showing the editor came up (last difference: ${rmse:-none}); see $work"
echo "editor window at $matched"

# Ctrl-C is the framework's own request to quit.
kill -INT "$pid"
for _ in $(seq 1 40); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$pid" 2>/dev/null && fail "the app did not quit"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the app exited with status $status: $(cat "$work/app.log")"
echo "the app quit cleanly"
