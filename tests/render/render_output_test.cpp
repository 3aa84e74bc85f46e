// Renders short sessions, decodes the files with FFmpeg's libraries, and
// holds them against the same session run on the headless backend: the
// pictures frame by frame, the tones sample by sample.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/stage_clock.h"
#include "platform/playback/text_renderer.h"
#include "platform/playback/tone_measure.h"
#include "render/frame_convert.h"
#include "render/render_job.h"
#include "store/template_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kalmir {
namespace {

using testing_support::TempDir;

struct Decoded {
  std::string error;
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  int64_t frames = 0;                      // video frames, repeats included
  int64_t stored = 0;                      // video frames the file holds
  int64_t longest_gap = 0;                 // most frame times between two stored
  std::vector<std::vector<uint8_t>> kept;  // luma of the frames asked for
  std::vector<int64_t> kept_at;            // their frame numbers
  std::vector<float> samples;              // mono, -1..1
  int sample_rate = 0;
};

// Appends the decoded frame's samples, whatever the format, as -1..1.
void TakeSamples(const AVFrame* f, std::vector<float>& out) {
  for (int i = 0; i < f->nb_samples; ++i) {
    switch (static_cast<AVSampleFormat>(f->format)) {
      case AV_SAMPLE_FMT_S16:
      case AV_SAMPLE_FMT_S16P:
        out.push_back(reinterpret_cast<const int16_t*>(f->data[0])[i] / 32768.0f);
        break;
      case AV_SAMPLE_FMT_S32:
      case AV_SAMPLE_FMT_S32P:
        out.push_back(
            static_cast<float>(reinterpret_cast<const int32_t*>(f->data[0])[i] / 2147483648.0));
        break;
      default:
        out.push_back(reinterpret_cast<const float*>(f->data[0])[i]);
    }
  }
}

// Decodes `path`; the luma of video frame n is kept when keep(n). A frame
// the file leaves out repeats the one before, as a player shows it: frame n
// is the last stored frame whose time stamp is at or before n / fps.
Decoded Decode(const std::string& path, const std::function<bool(int64_t)>& keep, int fps = 1) {
  Decoded d;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(in, nullptr) < 0) {
    d.error = "cannot open " + path;
    avformat_close_input(&in);
    return d;
  }
  std::vector<AVCodecContext*> decoders(in->nb_streams, nullptr);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* p = in->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], p);
    avcodec_open2(decoders[i], codec, nullptr);
    (p->codec_type == AVMEDIA_TYPE_VIDEO ? d.video_codec : d.audio_codec) =
        avcodec_get_name(p->codec_id);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> luma;  // of the last stored frame
  const auto drain = [&](AVCodecContext* c, const AVStream* stream) {
    while (avcodec_receive_frame(c, frame) >= 0) {
      if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
        const int64_t n =
            av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, fps});
        d.longest_gap = std::max(d.longest_gap, n + 1 - d.frames);
        for (; d.frames < n; ++d.frames) {
          if (keep(d.frames) && !luma.empty()) {
            d.kept.push_back(luma);
            d.kept_at.push_back(d.frames);
          }
        }
        d.width = frame->width;
        d.height = frame->height;
        luma.resize(static_cast<size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; ++y) {
          std::copy_n(frame->data[0] + y * frame->linesize[0], frame->width,
                      luma.begin() + static_cast<ptrdiff_t>(y) * frame->width);
        }
        if (keep(d.frames)) {
          d.kept.push_back(luma);
          d.kept_at.push_back(d.frames);
        }
        d.frames = n + 1;
        ++d.stored;
      } else {
        d.sample_rate = frame->sample_rate;
        TakeSamples(frame, d.samples);
      }
    }
  };
  while (av_read_frame(in, packet) >= 0) {
    AVCodecContext* c = decoders[packet->stream_index];
    avcodec_send_packet(c, packet);
    drain(c, in->streams[packet->stream_index]);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    avcodec_send_packet(decoders[i], nullptr);
    drain(decoders[i], in->streams[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (AVCodecContext*& c : decoders) avcodec_free_context(&c);
  avformat_close_input(&in);
  return d;
}

RenderSession ShortSession(std::optional<uint64_t> key_after) {
  RenderSession r;
  const std::string phrases[] = {"I am calm", "Slow and deep"};
  r.session.PhraseCount = 2;
  for (int i = 0; i < 2; ++i) r.session.Phrases[i].Assign(phrases[i]);
  r.stage1 = *SplitHhMm("0.00");
  r.total = *SplitHhMm("0.01");
  r.start = {12, 0, 0, 0};
  r.key_after_micros = key_after;
  return r;
}

// The headless run of a session, with a copy of every picture it showed.
struct Shown {
  uint64_t at;
  PixelSurface picture;
};
class RecordingBackend : public HeadlessBackend {
 public:
  std::vector<Shown> shown;
  void ShowPixels(const PixelSurface& s, uint64_t at) override {
    HeadlessBackend::ShowPixels(s, at);
    shown.push_back({at, PixelSurface{s.width, s.height, s.pixels, s.palette, {}}});
  }
};

// The picture the timeline holds at frame n: the last shown at or before n / fps.
const PixelSurface* PictureAt(const std::vector<Shown>& shown, int64_t n, int fps) {
  const PixelSurface* at = nullptr;
  for (const Shown& s : shown) {
    if (s.at * fps > static_cast<uint64_t>(n) * 1'000'000) break;
    at = &s.picture;
  }
  return at;
}

TEST(RenderOutput, FramesShowTheHeadlessPicturesAtTheirTimes) {
  TempDir dir;
  RenderJob job;
  job.session = ShortSession(2'000'000);
  job.media = {dir / "short.mkv", 320, 240, 10};
  const RenderOutcome outcome = RenderToFile(job, {});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error;

  RecordingBackend headless;
  ASSERT_EQ(RunGraphicsHalf(headless, job.session), 0);
  EXPECT_EQ(outcome.end_micros, headless.now_micros);
  const int fps = job.media.fps;
  const int64_t expected_frames =
      static_cast<int64_t>((headless.now_micros * fps + 999'999) / 1'000'000);

  // Frames on both sides of every change of picture, where a frame early or
  // late would show, and every 25th besides.
  std::vector<bool> chosen(static_cast<size_t>(expected_frames), false);
  for (int64_t n = 0; n < expected_frames; n += 25) chosen[n] = true;
  for (const Shown& s : headless.shown) {
    const auto n = static_cast<int64_t>((s.at * fps + 999'999) / 1'000'000);
    for (int64_t k : {n - 1, n}) {
      if (k >= 0 && k < expected_frames) chosen[k] = true;
    }
  }
  const Decoded d = Decode(
      job.media.path, [&](int64_t n) { return n < expected_frames && chosen[n]; }, fps);
  ASSERT_TRUE(d.error.empty()) << d.error;
  EXPECT_EQ(d.video_codec, "h264");
  EXPECT_EQ(d.audio_codec, "flac");
  ASSERT_EQ(d.width, 320);
  ASSERT_EQ(d.height, 240);
  ASSERT_EQ(d.frames, expected_frames);
  // A picture that repeats is not stored again, but one a second is.
  EXPECT_LT(d.stored, expected_frames);
  EXPECT_LE(d.longest_gap, fps);

  std::vector<uint32_t> argb(320 * 240);
  int checked_changes = 0;
  for (size_t k = 0; k < d.kept.size(); ++k) {
    const int64_t n = d.kept_at[k];
    const PixelSurface* picture = PictureAt(headless.shown, n, fps);
    if (picture == nullptr) {
      std::fill(argb.begin(), argb.end(), 0xFF000000u);
    } else {
      RenderSurface(*picture, argb.data(), 320, 320, 240);
    }
    // Luma only, where the codec loses least; thin lines blur a little.
    int far = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      const uint32_t c = argb[i];
      const Yuv want = YuvOf({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      if (std::abs(int(want.y) - int(d.kept[k][i])) > 12) ++far;
    }
    EXPECT_LE(far, static_cast<int>(argb.size() / 200)) << "frame " << n;
    ++checked_changes;
  }
  EXPECT_GT(checked_changes, 20);
}

// The tones in the sound of a render, measured as the desktop's are: starts
// and lengths between the half levels of their ramps, pitch by zero crossings.
// Tones that follow one another without a gap sound as one run, each at its
// own pitch.
void ExpectTonesOfHeadlessRun(const Decoded& d, const RenderSession& session) {
  HeadlessBackend headless;
  ASSERT_EQ(RunGraphicsHalf(headless, session), 0);
  ASSERT_EQ(d.sample_rate, kSampleRate);
  const std::vector<std::pair<int, int>> runs = HalfLevelRuns(d.samples);
  const std::vector<ToneRecord>& tones = headless.tones;
  size_t t = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    ASSERT_LT(t, tones.size());
    const int64_t start = SampleOfMicros(tones[t].start_micros);
    // A tone at the very first sample has no room before it for the first
    // half of its ramp, so it reaches half level half a ramp late.
    const int64_t late = start == 0 ? ToneSynth(kSampleRate).ramp_frames / 2 : 0;
    EXPECT_NEAR(runs[r].first, start + late, 1);
    for (;; ++t) {
      const int64_t first = SampleOfMicros(tones[t].start_micros);
      const int64_t end = SampleOfMicros(tones[t].start_micros + tones[t].length_micros);
      // The pitch away from the edges, where the ramps and the neighbours are.
      const int margin = ToneSynth(kSampleRate).ramp_frames;
      const double pitch = Pitch(d.samples, int(first) + margin, int(end) - margin, d.sample_rate);
      EXPECT_NEAR(pitch, tones[t].hz, tones[t].hz * 0.001) << "tone " << t;
      if (t + 1 == tones.size() || SampleOfMicros(tones[t + 1].start_micros) != end) {
        EXPECT_NEAR(runs[r].second, end, 1) << "tone " << t;
        ++t;
        break;
      }
    }
  }
  EXPECT_EQ(t, tones.size()) << "tones without a run";
}

TEST(RenderOutput, LosslessSoundHoldsEveryToneAtItsSample) {
  TempDir dir;
  for (const char* name : {"sound.flac", "sound.wav", "video.mkv"}) {
    SCOPED_TRACE(name);
    RenderJob job;
    job.session = ShortSession(2'000'000);
    job.media = {dir / name, 64, 48, 5};
    const RenderOutcome outcome = RenderToFile(job, {});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error;
    const Decoded d = Decode(job.media.path, [](int64_t) { return false; });
    ASSERT_TRUE(d.error.empty()) << d.error;
    ExpectTonesOfHeadlessRun(d, job.session);
  }
}

TEST(RenderOutput, EveryExtensionGivesItsStreams) {
  struct Case {
    const char* name;
    const char* video;  // "" for sound only
    const char* audio;
  };
  const Case cases[] = {
      {"a.mkv", "h264", "flac"}, {"a.mp4", "h264", "aac"},   {"a.webm", "vp9", "opus"},
      {"a.flac", "", "flac"},    {"a.wav", "", "pcm_s16le"}, {"a.ogg", "", "opus"},
      {"a.opus", "", "opus"},    {"A.MKV", "h264", "flac"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderJob job;
    job.session = ShortSession(0);  // a key at once: the shortest session there is
    job.media = {dir / c.name, 64, 48, 5};
    const RenderOutcome outcome = RenderToFile(job, {});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error;
    const Decoded d = Decode(
        job.media.path, [](int64_t) { return false; }, job.media.fps);
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_EQ(d.video_codec, c.video);
    EXPECT_EQ(d.audio_codec, c.audio);
    // The sound lasts the session, to within the last ramp and a codec frame,
    // and so does the picture, to the frame.
    const double seconds = double(d.samples.size()) / kSampleRate;
    EXPECT_NEAR(seconds, outcome.end_micros / 1e6, 0.05);
    if (*c.video != 0) {
      EXPECT_EQ(d.frames, outcome.frames);
      EXPECT_EQ(d.frames, int64_t((outcome.end_micros * 5 + 999'999) / 1'000'000));
    }
  }
}

TEST(RenderOutput, AStopRequestEndsTheRenderAndLeavesNothing) {
  TempDir dir;
  RenderJob job;
  job.session = ShortSession(std::nullopt);
  job.media = {dir / "stopped.mkv", 64, 48, 5};
  volatile std::sig_atomic_t stop = 1;
  RenderFeedback feedback;
  feedback.stop = &stop;
  const RenderOutcome outcome = RenderToFile(job, feedback);
  EXPECT_EQ(outcome.exit_code, kExitInterrupted);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// An earlier render under the same name is the person's file: a render that
// does not end well leaves it byte for byte, and one that does replaces it
// whole, with its permissions.
TEST(RenderOutput, AnEarlierFileIsReplacedOnlyByACompleteRender) {
  TempDir dir;
  const std::string prev = dir / "prev.wav";
  const std::vector<uint8_t> earlier(3000, 'e');
  struct Case {
    const char* what;
    std::sig_atomic_t stop;  // a signal that came during the render
    size_t disk_bytes;       // a full disk past this many bytes; 0: room enough
    int exit_code;
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, 0, kExitInterrupted},
      {"SIGTERM", SIGTERM, 0, kExitTerminated},
      {"a full disk", 0, 16 * 1024, kExitRenderFailed},
      {"done", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::WriteFileBytes(prev, earlier);
    ::chmod(prev.c_str(), 0640);
    RenderJob job;
    job.session = ShortSession(0);
    job.media = {prev, 64, 48, 5};
    volatile std::sig_atomic_t stop = c.stop;
    RenderFeedback feedback;
    feedback.stop = &stop;
    RenderOutcome outcome;
    {
      std::optional<testing_support::FileSizeLimit> full;
      if (c.disk_bytes > 0) full.emplace(c.disk_bytes);
      outcome = RenderToFile(job, feedback);
    }
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.error;
    const auto now = testing_support::ReadFileBytes(prev);
    if (c.exit_code != 0) {
      EXPECT_EQ(now, earlier);
    } else {
      EXPECT_NE(now, earlier);
      EXPECT_TRUE(Decode(prev, [](int64_t) { return false; }).error.empty());
    }
    struct stat st;
    ASSERT_EQ(::stat(prev.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing of the render's own is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(RenderOutput, AFailedWriteEndsTheBarsLineAndRemovesThePartialFile) {
  TempDir dir;
  RenderJob job;
  job.session = ShortSession(0);
  job.media = {dir / "full.wav", 64, 48, 5};
  std::ostringstream bar;
  RenderFeedback feedback;
  feedback.bar = &bar;
  RenderOutcome outcome;
  {
    const testing_support::FileSizeLimit full_disk(16 * 1024);
    outcome = RenderToFile(job, feedback);
  }
  EXPECT_EQ(outcome.exit_code, kExitRenderFailed);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_FALSE(std::filesystem::exists(job.media.path));
  // The bar was drawn, and the message told next starts a line of its own.
  ASSERT_FALSE(bar.str().empty());
  EXPECT_EQ(bar.str().back(), '\n');
}

}  // namespace
}  // namespace kalmir
