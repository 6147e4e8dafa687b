#!/usr/bin/env bash
# Runs the snapshot program and checks it wrote an 800x600 PNG.
set -euo pipefail
tool="$1" out="$2"
rm -f "$out"
"$tool" "$out"
desc="$(file -b "$out")"
case "$desc" in
  "PNG image data, 800 x 600, "*) echo "ok: $desc" ;;
  *) echo "unexpected snapshot: $desc" >&2; exit 1 ;;
esac
