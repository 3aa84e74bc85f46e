// Writes a session's timeline into a video or sound file with FFmpeg's
// libraries: every frame n holds the picture shown at n / fps, scaled
// nearest-pixel (a frame that repeats the one before is left out of the file,
// the one before lasting until the next), and the sound is the desktop's square wave with each edge
// at the sample of its stamp. FFmpeg's types stay inside media_writer.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/outcome.h"
#include "platform/playback/tone_synth.h"
#include "render/session_timeline.h"

namespace kalmir {

// Whether an output path's extension is one written: .mkv .mp4 .webm (video
// and sound), .flac .wav .ogg .opus (sound only).
bool IsKnownOutputType(std::string_view path);

struct MediaSettings {
  std::string path;                // the output; its extension picks the format
  int width = 1280, height = 960;  // of the picture; even numbers
  int fps = 30;
};

// The sample a time stamp falls on.
constexpr int64_t SampleOfMicros(uint64_t micros) {
  return static_cast<int64_t>((micros * kSampleRate + 500'000) / 1'000'000);
}

class MediaWriter : public TimelineSink {
 public:
  // Opens the file and its encoders; fails with one line when the output
  // cannot be written. The bytes go to `file` when given (a temporary file
  // that becomes the output once complete), else to the output itself. A
  // file written on the way is removed again.
  static Result<std::unique_ptr<MediaWriter>> Open(const MediaSettings& settings,
                                                   const std::string& file = "");
  ~MediaWriter() override;
  MediaWriter(const MediaWriter&) = delete;
  MediaWriter& operator=(const MediaWriter&) = delete;

  bool WantsPictures() const override;
  void Advance(uint64_t to, const PixelSurface* picture) override;
  void ToneEdge(uint64_t micros, uint16_t hz) override;

  // Writes what remains up to `end_micros` and closes the file; fails with
  // the first thing that failed on the way, the file then removed.
  Status Finish(uint64_t end_micros, const PixelSurface* last_picture);

  // Closes the file unfinished and removes it (after Ctrl-C or a failure).
  void Abandon();

  // The video's length in frames, repeats included.
  int64_t frames_written() const;

  struct State;  // the FFmpeg side

 private:
  explicit MediaWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace kalmir
