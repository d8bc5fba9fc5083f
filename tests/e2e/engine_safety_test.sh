#!/usr/bin/env bash
# A render that dies leaves nothing behind: every signal that ends vorlax4
# removes its temporary output and keeps the previous one; no memory for its
# threads is exit 2 with a message, never an abort; an engine whose editor
# is killed during Mix ends with it instead of rendering on as an orphan.
source "$(dirname "$0")/lib.sh"
V="$ORVANE_BIN/vorlax4"
e2e_setup
cd "$WORK"

# A mix that renders for a while: a short source, a long tail through the
# reverb; with stems, three temporary files (the mix, the channel, the reverb).
sox -n -r 48000 -c 2 -b 24 s.wav synth 1 noise vol 0.1
printf 'M\nrev\t1\t1\t0.0\nend\n' >faders.txt
printf '1 s.wav +\nend\n' >tracks.txt
printf 'tail\t120.000\nstems\tchannels\nend\n' >prefs.txt
echo "previous render" >M.wav
temps() { ls -A | grep -c '\.tmp$' || true; }

for sig in HUP QUIT USR1 USR2 ALRM PIPE TERM INT; do
  "$V" -q >/dev/null 2>err.txt &
  pid=$!
  for i in $(seq 1 200); do [ "$(temps)" -ge 3 ] && break; sleep 0.01; done
  [ "$(temps)" -ge 3 ] || fail "SIG$sig: no render of the mix and its stems under way: $(ls -A)"
  kill -"$sig" "$pid"
  set +e; wait "$pid"; rc=$?; set -e
  [ $rc -ne 0 ] || fail "SIG$sig: the render ended with 0"
  [ "$(temps)" -eq 0 ] || fail "SIG$sig left a temporary output: $(ls -A)"
  [ "$(cat M.wav)" = "previous render" ] || fail "SIG$sig: the previous output was not kept"
done

# Threads that cannot start under a memory limit (64 channels, one thread
# each): exit 2, said, nothing left.
for n in $(seq 1 64); do echo "$n s.wav +"; done >tracks.txt; echo end >>tracks.txt
# (A sanitizer's build reserves terabytes of address space: no limit fits it.)
if [ "$(nm "$V" 2>/dev/null | grep -c __asan_init || true)" -eq 0 ]; then
  set +e; (ulimit -v 400000; "$V" -q -j 64 >/dev/null 2>err.txt); rc=$?; set -e
  [ $rc -eq 2 ] || fail "-j 64 under a memory limit: status $rc: $(cat err.txt)"
  grep -Eq "vorlax4: (cannot start a thread|out of memory)" err.txt || fail "no message: $(cat err.txt)"
  grep -q terminate err.txt && fail "aborted: $(cat err.txt)"
  [ "$(temps)" -eq 0 ] || fail "a temporary output was left: $(ls -A)"
fi

# The editor killed with its engine running: the engine gets SIGTERM.
rm -f faders.txt tracks.txt prefs.txt M.wav
stand_in_engine <<'SH'
#!/bin/sh
echo $$ >engine.pid
exec sleep 60
SH
E2E_PATH=$ENGINE start_orvane
keys_to Orvane ctrl+m
wait_file engine.pid
engine=$(cat "$WORK/engine.pid")
kill -9 "$ORVANE_PID"
for i in $(seq 1 50); do kill -0 "$engine" 2>/dev/null || break; sleep 0.1; done
kill -0 "$engine" 2>/dev/null && { kill "$engine"; fail "the engine runs on after the editor was killed"; }
ORVANE_PID=
echo "engine_safety: ok"
