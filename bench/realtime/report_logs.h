// The real-time benchmark's logs, read into plain structs for
// realtime_report. Each reader takes the log as realtime_session,
// screen_probe or sink_recorder wrote it; a line of a kind the report does not
// use is skipped, and a missing log reads as empty.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace realtime_report {

// The refresh period assumed when the timeline does not say, in us (60 Hz).
constexpr uint64_t kRefreshMicros = 16667;

// A reading taken at a monotonic time in us: (when, value).
using Reading = std::pair<uint64_t, uint64_t>;

// A picture the program showed: its stamp and the identity of its drawn pixels.
struct PictureLine {
  uint64_t stamp;
  uint64_t identity;
};

// A tone the program asked for, from its start to the next start or stop (us);
// stop is 0 while no later edge has been read.
struct ToneAsked {
  uint64_t start, stop;
  int hz;
  int tones = 1;  // in `sounding`: how many tones asked for back to back make it
};

// The timeline log ("picture", "tone", "opened", "audio", "tone_shift" and
// "schedule" lines).
struct Timeline {
  std::vector<PictureLine> pictures;
  // Only the tones the speaker can sound: those outside its range are heard
  // as silence, so the recording has no edge for them.
  std::vector<ToneAsked> asked;
  // The same as they sound: a tone that starts as the one before stops (the
  // first cycle of Stage 1, with no wait between them) continues its wave at
  // the new pitch, with no edge to find, so such tones are one sound here.
  std::vector<ToneAsked> sounding;
  uint64_t refresh = kRefreshMicros;     // the display's refresh period, us
  uint64_t picture_latency = 0;          // from a picture's stamp to when it is due, us
  std::string audio_line;                // the audio device's summary, printed as it is
  long relocks = -1, shifts = -1;        // from the summary: the clock's relocks, the tones' shifts
  std::vector<std::string> shift_lines;  // each shift of the tones, as logged
  std::vector<std::string> schedule_lines;  // each move of the program's schedule, as logged
};

// A change of the screen the probe saw: when, and the identity of the picture.
struct Sample {
  uint64_t at;
  uint64_t identity;
};

// A key the probe pressed, by its keysym name.
struct KeyPress {
  uint64_t at;
  std::string name;
};

// The probe's log ("sample" and "key" lines).
struct ProbeLog {
  std::vector<Sample> samples;
  std::vector<KeyPress> keys;
};

// The CPU log ("cpu", "thread" and "peak_kib" lines).
struct CpuLog {
  std::vector<Reading> cpu;                             // CPU time used so far, us
  std::map<std::string, std::vector<Reading>> threads;  // per thread: clock ticks so far
  long peak_kib = 0;                                    // peak resident memory
};

Timeline ReadTimeline(std::istream& log);
ProbeLog ReadProbeLog(std::istream& log);
CpuLog ReadCpuLog(std::istream& log);
// The sink recorder's timing: one reading of the frames read so far a line.
std::vector<Reading> ReadSinkTiming(std::istream& log);
// The recording: raw 16-bit mono samples in the machine's byte order; an odd
// last byte is dropped.
std::vector<int16_t> ReadRecording(const char* path);

}  // namespace realtime_report
