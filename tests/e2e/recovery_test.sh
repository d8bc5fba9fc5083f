#!/usr/bin/env bash
# A crash loses no edit: a typed volume, kill -9 three seconds later, a new
# start offers "Recover unsaved changes from HH:MM?", Enter recovers it (the
# title shows it unsaved) and Store All writes the typed volume without
# asking; the store removes the journal and keeps the replaced faders.txt,
# which "Recall Previous Version..." brings back.
source "$(dirname "$0")/lib.sh"
e2e_setup
demo_files .demo
start_orvane

click_in Orvane 336 90                                   # the "Recall" menu
xdotool key --delay 80 Down Down Down Down Return        # "Recall All"
sleep 0.5
keys_to Orvane ctrl+f
click_in Faders 330 187                                  # strip 1's volume
keys_to Faders End shift+Home minus 7 Return
sleep 3
[ -s "$WORK/.orvane/journal" ] || fail "no journal 3 s after the edit"
kill -9 "$ORVANE_PID"
set +e; wait "$ORVANE_PID" 2>/dev/null; set -e
ORVANE_PID=
(cd "$WORK" && sha256sum -c --quiet .demo) || fail "the mix files changed"

start_orvane
screenshot "Recover unsaved changes" recovery-offer.png
answer "Recover unsaved changes" default
xdotool search --onlyvisible --name '^Orvane - Demo \*$' >/dev/null || fail "not shown unsaved"
keys_to Orvane ctrl+s
window_visible "Replace mix files" && fail "Store All asked after the recovery"
sleep 0.5
grep -qx "v	1	-7\.00" "$WORK/faders.txt" || fail "the typed volume was not stored: $(diff "$ORVANE_SRC/examples/demo/faders.txt" "$WORK/faders.txt")"
[ -e "$WORK/.orvane/journal" ] && fail "the store left the journal"
ls "$WORK/.orvane/versions" | grep -q '^faders\.[0-9-]*_[0-9-]*\.txt$' || fail "no version kept"

# The version the store replaced, picked first (the newest), comes back.
keys_to Orvane ctrl+shift+f
click_in Orvane 336 90                                   # the "Recall" menu
xdotool key --delay 80 Down Down Down Down Down Return   # "Recall Previous Version..."
screenshot "Recall Previous Version" recovery-versions.png
answer "Recall Previous Version" default
xdotool search --onlyvisible --name '^Orvane - Demo \*$' >/dev/null || fail "the version is not shown unsaved"
keys_to Orvane ctrl+s
sleep 0.5
cmp -s "$WORK/faders.txt" "$ORVANE_SRC/examples/demo/faders.txt" || fail "the version was not recalled"
keys_to Orvane ctrl+q
wait_exit
echo "recovery: ok"
