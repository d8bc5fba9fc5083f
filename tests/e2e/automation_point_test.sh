#!/usr/bin/env bash
# Under X: a double-click in the Automation window's plot adds a point for
# the focus channel (strip 1 while no channel has a point) at that time and
# level, and a store writes it.
source "$(dirname "$0")/lib.sh"
e2e_setup
start_orvane

keys_to Orvane ctrl+a
id=$(window_id Automation)
# The empty mix spans 0..11 s over x 56..878: 5 s at x 430 (snapped to the
# whole second); -6 dB at y 200.
xdotool mousemove --window "$id" 430 200 sleep 0.1 click --repeat 2 --delay 80 1
sleep 0.5
screenshot Automation automation-point.png
keys_to Orvane ctrl+s
wait_file faders.txt
block=$(awk '/^t\t0\t5.000/ { print; getline; print }' "$WORK/faders.txt")
expected=$(printf 't\t0\t5.000\t0\nv\t1\t-6.00')
[ "$block" = "$expected" ] || fail "the double-click did not add the point:
$(cat "$WORK/faders.txt")"

keys_to Orvane ctrl+q
wait_exit
echo "automation point: ok"
