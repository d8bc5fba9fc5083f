#!/usr/bin/env bash
# Typing into number fields as a new user does: one click into a volume
# field and "-20" Tab stores -20 (the click selects the old text); "1-2"
# is refused, the field shows the stored value again and the status line
# says why; a ratio typed into the value of its slider lands as typed.
source "$(dirname "$0")/lib.sh"
e2e_setup
start_orvane

keys_to Orvane ctrl+f
click_in Faders 292 187             # "auto" of strip 1 at time index 1
click_in Faders 292 217             # and of strip 2
click_in Faders 336 217             # volume of strip 2: one click, then type
keys_to Faders minus 2 0 Tab
click_in Faders 336 187             # volume of strip 1: not a number
keys_to Faders 1 minus 2 Tab
field=$(copy_text Faders 330 187)
[ "$field" = "0.0" ] || fail "the refused volume field shows '$field', not the stored 0.0"
status=$(status_line)
case "$status" in "Not a number: \"1-2\""*) ;; *) fail "status line: '$status'" ;; esac

keys_to Orvane ctrl+e
click_in Effects 80 135             # "Peak Comp" on
# A double-click on the value of "ratio" opens its entry, typed into at once.
xdotool mousemove --window "$(window_id Effects)" 45 286 click --repeat 2 --delay 80 1 \
  sleep 0.3 key 4 Return
sleep 0.3
screenshot Effects effects-typed-ratio.png

keys_to Orvane ctrl+s
wait_file faders.txt
grep -qx "v	2	-20.00" "$WORK/faders.txt" || fail "volume -20 not stored: $(cat "$WORK/faders.txt")"
grep -qx "v	1	0.00" "$WORK/faders.txt" || fail "the refused text changed strip 1: $(cat "$WORK/faders.txt")"
grep -qx "comp	1	0.0	10.0	100.0	4.0" "$WORK/faders.txt" ||
  fail "typed ratio: $(grep comp "$WORK/faders.txt")"

keys_to Orvane ctrl+q
wait_exit
echo "value fields: ok"
