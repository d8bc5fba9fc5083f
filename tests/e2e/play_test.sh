#!/usr/bin/env bash
# Playing from the editor on the capture device of the test's own .asoundrc
# (HOME is the mix folder; ALSA's file plugin over a null device writes what
# reaches the device): a space typed into the cue name field is typed and
# plays nothing; the space bar elsewhere plays the mix and stops it; Quit
# while playing stops it and exits.
source "$(dirname "$0")/lib.sh"
e2e_setup
export HOME=$WORK
printf 'pcm.capture { type file slave.pcm "null" file "%s/capture.raw" format "raw" }\n' \
  "$WORK" >"$WORK/.asoundrc"
sox -q -n -r 48000 -b 24 -c 2 "$WORK/tone.wav" synth 4 sine 440 vol 0.3
printf 'Tone\n\nend\n' >"$WORK/faders.txt"
printf '1 tone.wav +\nend\n' >"$WORK/tracks.txt"
printf 'pre\toff\nstart\t0.000\t0.000\t0\nlength\t0.000\npan\t3.0\noutbits\t24\ndither\t1\ncolor\t97\ndevice\tcapture\nend\n' \
  >"$WORK/prefs.txt"
start_orvane
click_in Orvane 336 90                                   # the "Recall" menu
xdotool key --delay 80 Down Down Down Down Return        # "Recall All"
sleep 0.5

keys_to Orvane ctrl+f
click_in Faders 230 90                                   # the cue name field
type_to Faders "A B"
sleep 0.5
[ -e "$WORK/capture.raw" ] && fail "a space typed into a text field played"
keys_to Faders ctrl+s
wait_file faders.txt
sleep 0.3
grep -q "^cue	A B\$" "$WORK/faders.txt" || fail "the space was not typed into the cue name"

# With the focus on a button the space bar plays, and stops.
click_in Orvane 28 81                                    # Faders "Show": the focus on a button
keys_to Orvane space
wait_file capture.raw
sleep 1
screenshot Orvane playing.png
status=$(status_line)
[[ "$status" == "Playing from 0:00.000 on capture" ]] || fail "status while playing: $status"
keys_to Orvane space
sleep 0.5
size=$(stat -c %s "$WORK/capture.raw")
sleep 0.5
[ "$(stat -c %s "$WORK/capture.raw")" = "$size" ] || fail "the space bar did not stop the playback"
peak=$(sox -t raw -r 48000 -e floating-point -b 32 -c 2 "$WORK/capture.raw" -n stat 2>&1 |
       awk '/Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.29 && p < 0.31) }' || fail "the tone did not play: peak $peak"

# Quit while playing stops it and exits.
keys_to Orvane space
sleep 0.5
keys_to Orvane ctrl+q
wait_exit
[ "$ORVANE_STATUS" -eq 0 ] || fail "exit status $ORVANE_STATUS"
echo "play: ok"
