// Playback: the render of the model in memory played on an ALSA device.
// Each render runs on a thread of its own from a prepared render (a snapshot
// of the model taken on the caller's thread, see PrepareRender) into a ring;
// the audio thread takes the frames from the rings, crossfades from one
// render to the next and writes them to the device. It never waits on a
// lock, a file or the caller: a render that is late is an underrun, counted.
// Every function here is called from one thread, the one that owns the
// model (the editor's); none blocks for long. No FLTK.
#ifndef VORLAX4_PLAY_H
#define VORLAX4_PLAY_H

#include <cmath>
#include <string>
#include <vector>

// The device "default" when name is empty.
std::string PlayDeviceName(const char* name);

// Starts playing the model as it stands at the second from of the mix, on
// device (PlayDeviceName). With preview on, the preview range plays and
// loops (from outside it: from its start). False, with the reason (the
// device's, as ALSA gives it, or the render's), when nothing plays.
bool PlayStart(double from, const std::string& device, std::string* error);
// Stops at once (the device's buffer is dropped); nothing when stopped.
void PlayStop();
bool Playing();

// The output gain (dB) of a normalised mix, and whether the true-peak
// limiter holding its ceiling was needed: set, the playback applies them as
// the file render did (a normalisation is worked out by measuring the whole
// mix, which a playback cannot wait for). Taken at the next start.
void PlayNormalised(double gainDb, bool limited);

// The model changed: the render starts again from a new snapshot at the
// play position, crossfaded, at the next PlayTick (at most 20 times a
// second).
void PlayEdited();

// What the audio side published, collected by the caller's loop at least
// 20 times a second.
struct PlayStatus {
  bool playing = false;
  double seconds = 0;        // the position heard, in the mix's time
  float peak[2] = {0, 0};    // the largest magnitude per side since the last tick
  double momentary = -HUGE_VAL;  // the loudness of the last 400 ms played, LUFS
  long long underruns = 0;   // late blocks since the start
  double firstBlock = -1;    // seconds from the start to the first block on the device
};
// Queues the next loop pass and the pending restart, frees the renders
// done with, and fills status. False, with the reason in error, when the
// playback stopped on a failure (of the device or of a render); it is then
// stopped. A playback that reached its end stops too (playing false).
bool PlayTick(PlayStatus* status, std::string* error);

// The playback devices ALSA lists ("default" first).
std::vector<std::string> PlayDevices();

#endif
