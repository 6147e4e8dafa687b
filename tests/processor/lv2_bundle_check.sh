#!/bin/sh
# Reads the built LV2 bundle with Debian's own LV2 tools: lilv's lv2info must
# find the plug-in under its URI with its name and stereo audio ports, and
# sordi must parse dsp.ttl and find every parameter under its name, as the
# built renderer's --describe lists them from the plug-in's parameter table.
# Usage: lv2_bundle_check.sh <folder holding Jitterloom.lv2> <jitterloom-render>
set -eu

lv2_dir="$(cd "$1" && pwd)"
render="$2"
uri="urn:com.Brindlewave.Jitterloom"
fails=0

fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

command -v lv2info >/dev/null || { echo "lv2info missing (lilv-utils)"; exit 1; }
command -v sordi >/dev/null || { echo "sordi missing"; exit 1; }

info="$(LV2_PATH="$lv2_dir" lv2info "$uri")" || { echo "lv2info could not load $uri"; exit 1; }

echo "$info" | grep -Eq '^[[:space:]]*Name:[[:space:]]+Jitterloom$' || fail "plug-in name is not Jitterloom"
echo "$info" | grep -Eq '^[[:space:]]*Author:[[:space:]]+Brindlewave$' || fail "author is not Brindlewave"

# Each audio port: its kind, direction and symbol, in lv2info's port listing.
ports="$(echo "$info" | awk '
  /^\tPort [0-9]+:/ { if (kind != "") print kind, dir, sym; kind = ""; dir = ""; sym = "" }
  /lv2core#AudioPort/  { kind = "audio" }
  /lv2core#InputPort/  { dir = "in" }
  /lv2core#OutputPort/ { dir = "out" }
  /Symbol:/            { sym = $2 }
  END { if (kind != "") print kind, dir, sym }')"

for expected in "audio in audio_in_1" "audio in audio_in_2" "audio out audio_out_1" "audio out audio_out_2"; do
  echo "$ports" | grep -qx "$expected" || fail "no port '$expected'"
done
[ "$(echo "$ports" | grep -c '^audio')" -eq 4 ] || fail "expected exactly 4 audio ports, got: $ports"
echo "$info" | grep -q 'port-groups#left' || fail "no left channel designation"
echo "$info" | grep -q 'port-groups#right' || fail "no right channel designation"

triples="$(sordi "file://$lv2_dir/Jitterloom.lv2/dsp.ttl")" || { echo "sordi could not parse dsp.ttl"; exit 1; }

label='<http://www.w3.org/2000/01/rdf-schema#label>'
type='<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>'
parameter='<http://lv2plug.in/ns/lv2core#Parameter>'

# "id|name" for each parameter: the lines after --describe's parameter
# heading, whose columns are parted by two or more spaces.
table="$("$render" --describe | awk -F '  +' '
  /^Parameters / { on = 1; next }
  on && NF >= 3  { print $2 "|" $3 }')" || { echo "$render --describe failed"; exit 1; }
[ -n "$table" ] || { echo "$render --describe listed no parameters"; exit 1; }

count=0
while IFS='|' read -r id name; do
  subject="<$uri:$id>"
  echo "$triples" | grep -qxF "$subject $type $parameter ." || fail "$id is not an lv2:Parameter"
  echo "$triples" | grep -qxF "$subject $label \"$name\" ." || fail "$id is not labelled \"$name\""
  count=$((count + 1))
done <<TABLE
$table
TABLE

declared="$(echo "$triples" | grep -cF " $type $parameter .")"
[ "$declared" -eq "$count" ] || fail "dsp.ttl declares $declared parameters, the plug-in $count"

if [ "$fails" -ne 0 ]; then
  echo "$fails check(s) failed"
  exit 1
fi
echo "LV2 bundle OK: $count parameters, stereo audio ports"
