#include "render/media_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "platform/playback/tone_synth.h"
#include "render/frame_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kalmir {

namespace {

// What each extension is written as: the container, and the encoders of the
// picture (none for sound only) and of the sound.
struct Format {
  std::string_view extension;
  const char* muxer;
  const char* video_encoder;  // nullptr: sound only
  const char* audio_encoder;
};

// FLAC in Matroska keeps the sound exact beside the picture; MP4 and WebM
// take what their players expect.
constexpr Format kFormats[] = {
    {".mkv", "matroska", "libx264", "flac"},    {".mp4", "mp4", "libx264", "aac"},
    {".webm", "webm", "libvpx-vp9", "libopus"}, {".flac", "flac", nullptr, "flac"},
    {".wav", "wav", nullptr, "pcm_s16le"},      {".ogg", "ogg", nullptr, "libopus"},
    {".opus", "opus", nullptr, "libopus"},
};

const Format* FormatOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return nullptr;
  }
  std::string extension(path.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Format& f : kFormats) {
    if (f.extension == extension) return &f;
  }
  return nullptr;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A keyframe about every ten seconds keeps seeking quick in a player.
constexpr int kKeyframeSeconds = 10;

}  // namespace

bool IsKnownOutputType(std::string_view path) {
  return FormatOf(path) != nullptr;
}

struct MediaWriter::State {
  MediaSettings settings;

  AVFormatContext* muxer = nullptr;
  std::string file;        // where the bytes go
  bool made_file = false;  // `file` exists because of us
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* video_frame = nullptr;
  AVFrame* audio_frame = nullptr;
  AVPacket* packet = nullptr;

  // The picture: the frame converted last and what it was made from, so a
  // picture that did not change is neither scaled nor converted again.
  std::vector<int> scratch;
  bool converted = false;
  bool converted_blank = false;
  PixelSurface converted_from;
  // Frame times covered so far. A frame whose picture is the one before is
  // left out: the one before lasts until the next frame's time stamp, which
  // is how the container says "the same again" for nothing. One a second is
  // still written, so no player waits long for a frame.
  int64_t next_frame = 0;
  int64_t last_encoded = -1;  // the last frame handed to the encoder
  int64_t last_keyframe = -(int64_t{1} << 40);

  // The sound: rendered ahead of the encoder into `pending`.
  ToneSynth synth{kSampleRate};
  std::vector<float> pending;
  int64_t audio_pts = 0;

  std::string error;  // the first failure; nothing more is written after it

  ~State() {
    av_packet_free(&packet);
    av_frame_free(&video_frame);
    av_frame_free(&audio_frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (muxer != nullptr) {
      avio_closep(&muxer->pb);
      avformat_free_context(muxer);
    }
  }

  bool Fail(const std::string& what, int code) {
    if (error.empty()) error = what + ": " + AvError(code);
    return false;
  }
};

namespace {

using State = MediaWriter::State;

// Hands `frame` (nullptr to drain) to the encoder and writes every packet it
// gives back.
bool Encode(State& s, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  if (!s.error.empty()) return false;
  int r = avcodec_send_frame(codec, frame);
  if (r < 0) return s.Fail("cannot encode", r);
  for (;;) {
    r = avcodec_receive_packet(codec, s.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return s.Fail("cannot encode", r);
    // A picture lasts at least its own frame; MP4 would cut the last one
    // without it.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && s.packet->duration == 0) s.packet->duration = 1;
    av_packet_rescale_ts(s.packet, codec->time_base, stream->time_base);
    s.packet->stream_index = stream->index;
    r = av_interleaved_write_frame(s.muxer, s.packet);
    if (r < 0) return s.Fail("cannot write " + s.settings.path, r);
  }
}

AVCodecContext* OpenEncoder(State& s, const char* name, AVStream*& stream, bool video) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    s.error = std::string("this FFmpeg has no ") + name + " encoder";
    return nullptr;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  stream = avformat_new_stream(s.muxer, nullptr);
  if (c == nullptr || stream == nullptr) {
    avcodec_free_context(&c);
    s.error = "out of memory";
    return nullptr;
  }
  if (video) {
    const int fps = s.settings.fps;
    c->width = s.settings.width;
    c->height = s.settings.height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = fps * kKeyframeSeconds;
    // What SurfaceToYuv420 makes: BT.601 at limited range.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    if (std::strcmp(name, "libx264") == 0) {
      // Flat colours on black: the fastest preset loses little on them, and a
      // repeated picture costs next to nothing.
      av_opt_set(c->priv_data, "preset", "ultrafast", 0);
      av_opt_set(c->priv_data, "crf", "18", 0);
    } else {
      av_opt_set(c->priv_data, "deadline", "realtime", 0);
      av_opt_set(c->priv_data, "cpu-used", "8", 0);
      av_opt_set(c->priv_data, "row-mt", "1", 0);
      av_opt_set(c->priv_data, "crf", "20", 0);
      c->bit_rate = 0;
    }
  } else {
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, kSampleRate};
    if (c->codec_id == AV_CODEC_ID_AAC || c->codec_id == AV_CODEC_ID_OPUS) c->bit_rate = 96000;
  }
  if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(c, codec, nullptr);
  if (r < 0) {
    s.Fail(std::string("cannot open the ") + name + " encoder", r);
    avcodec_free_context(&c);
    return nullptr;
  }
  r = avcodec_parameters_from_context(stream->codecpar, c);
  if (r < 0) {
    s.Fail("cannot set up the stream", r);
    avcodec_free_context(&c);
    return nullptr;
  }
  stream->time_base = c->time_base;
  return c;
}

bool SamePicture(const PixelSurface& a, const PixelSurface& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
         a.palette == b.palette;
}

// Makes the video frame show `picture` (black when none), unless it does;
// `changed` tells which.
bool Convert(State& s, const PixelSurface* picture, bool& changed) {
  changed = !s.converted ||
            (picture == nullptr ? !s.converted_blank
                                : s.converted_blank || !SamePicture(*picture, s.converted_from));
  if (!changed) return true;
  // Only the rows that changed since the picture the frame holds are made
  // anew; a new buffer below gets a copy of the old.
  const PixelSurface* before = s.converted && !s.converted_blank ? &s.converted_from : nullptr;
  s.converted = true;
  s.converted_blank = picture == nullptr;
  // The encoder may still hold the frame before; it gets a fresh buffer then.
  const int r = av_frame_make_writable(s.video_frame);
  if (r < 0) return s.Fail("cannot convert a picture", r);
  AVFrame* f = s.video_frame;
  const YuvPlanes planes{f->data[0], f->linesize[0], f->data[1], f->data[2], f->linesize[1]};
  const int w = s.settings.width, h = s.settings.height;
  if (picture != nullptr) {
    SurfaceToYuv420(*picture, w, h, planes, s.scratch, before);
    s.converted_from = *picture;
  } else {
    BlackYuv420(w, h, planes);
  }
  return true;
}

// Hands the converted picture to the encoder as frame n.
bool EncodeFrame(State& s, int64_t n) {
  const bool key = n - s.last_keyframe >= int64_t{s.settings.fps} * kKeyframeSeconds;
  if (key) s.last_keyframe = n;
  s.video_frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  s.video_frame->pts = n;
  s.last_encoded = n;
  return Encode(s, s.video, s.video_stream, s.video_frame);
}

// Covers the frames whose time n / fps is before `to_micros`.
void WriteFrames(State& s, uint64_t to_micros, const PixelSurface* picture) {
  if (s.video == nullptr || !s.error.empty()) return;
  const uint64_t fps = static_cast<uint64_t>(s.settings.fps);
  const auto end = static_cast<int64_t>((to_micros * fps + 999'999) / 1'000'000);
  if (s.next_frame >= end) return;
  bool changed = false;
  if (!Convert(s, picture, changed)) return;
  if (changed && !EncodeFrame(s, s.next_frame)) return;
  for (int64_t n = s.last_encoded + s.settings.fps; n < end; n += s.settings.fps) {
    if (!EncodeFrame(s, n)) return;
  }
  s.next_frame = end;
}

// The samples in each frame the sound encoder takes; 1024 where it takes any.
int AudioFrameSamples(const AVCodecContext* audio) {
  return audio->frame_size > 0 ? audio->frame_size : 1024;
}

void PutSamples(const State& s, std::span<const float> in) {
  AVFrame* f = s.audio_frame;
  const auto level = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
  // One channel: a planar format's only plane is laid out as the packed one.
  switch (static_cast<AVSampleFormat>(f->format)) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      std::memcpy(f->data[0], in.data(), in.size_bytes());
      break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: {
      auto* out = reinterpret_cast<int32_t*>(f->data[0]);
      for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<int32_t>(std::lrint(level(in[i]) * 2147483647.0));
      break;
    }
    default: {  // S16, the one left among what the encoders here take
      auto* out = reinterpret_cast<int16_t*>(f->data[0]);
      for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<int16_t>(std::lrint(level(in[i]) * 32767.0f));
      break;
    }
  }
}

// Encodes the pending samples in the encoder's frame size; with `last`, the
// remainder too.
void EncodeSound(State& s, bool last) {
  const auto size = static_cast<size_t>(AudioFrameSamples(s.audio));
  size_t at = 0;
  while (s.error.empty()) {
    const size_t left = s.pending.size() - at;
    if (left == 0 || (left < size && !last)) break;
    const size_t n = std::min(left, size);
    int r = av_frame_make_writable(s.audio_frame);
    if (r < 0) {
      s.Fail("cannot encode the sound", r);
      break;
    }
    s.audio_frame->nb_samples = static_cast<int>(n);
    PutSamples(s, std::span<const float>(s.pending).subspan(at, n));
    s.audio_frame->pts = s.audio_pts;
    s.audio_pts += static_cast<int64_t>(n);
    at += n;
    Encode(s, s.audio, s.audio_stream, s.audio_frame);
  }
  s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(at));
}

// Renders the sound up to sample `upto` and encodes what fills frames.
void WriteSound(State& s, int64_t upto, bool last) {
  if (upto > s.synth.frames_done) {
    const size_t old = s.pending.size();
    s.pending.resize(old + static_cast<size_t>(upto - s.synth.frames_done));
    RenderTone(s.synth, std::span<float>(s.pending).subspan(old));
  }
  EncodeSound(s, last);
}

}  // namespace

MediaWriter::MediaWriter(std::unique_ptr<State> state) : s_(std::move(state)) {}

MediaWriter::~MediaWriter() {
  Abandon();  // a partial file, unless finished or abandoned already
}

Result<std::unique_ptr<MediaWriter>> MediaWriter::Open(const MediaSettings& settings,
                                                       const std::string& file) {
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  s->settings = settings;
  const Format* format = FormatOf(settings.path);
  if (format == nullptr) {
    return Failure{"unknown output type: " + settings.path};
  }
  int r = avformat_alloc_output_context2(&s->muxer, nullptr, format->muxer, settings.path.c_str());
  if (r < 0 || s->muxer == nullptr) {
    return Failure{"cannot set up " + settings.path + ": " + AvError(r)};
  }
  const bool video = format->video_encoder != nullptr;
  if (video) {
    s->video = OpenEncoder(*s, format->video_encoder, s->video_stream, true);
    if (s->video == nullptr) {
      return Failure{s->error};
    }
    s->video_frame = av_frame_alloc();
    s->video_frame->format = AV_PIX_FMT_YUV420P;
    s->video_frame->width = settings.width;
    s->video_frame->height = settings.height;
    s->video_frame->color_range = AVCOL_RANGE_MPEG;
    s->video_frame->colorspace = AVCOL_SPC_SMPTE170M;
    if (av_frame_get_buffer(s->video_frame, 0) < 0) {
      return Failure{"out of memory"};
    }
  }
  s->audio = OpenEncoder(*s, format->audio_encoder, s->audio_stream, false);
  if (s->audio == nullptr) {
    return Failure{s->error};
  }
  s->audio_frame = av_frame_alloc();
  s->audio_frame->format = s->audio->sample_fmt;
  s->audio_frame->sample_rate = kSampleRate;
  av_channel_layout_copy(&s->audio_frame->ch_layout, &s->audio->ch_layout);
  s->audio_frame->nb_samples = AudioFrameSamples(s->audio);
  s->packet = av_packet_alloc();
  if (av_frame_get_buffer(s->audio_frame, 0) < 0 || s->packet == nullptr) {
    return Failure{"out of memory"};
  }

  s->file = file.empty() ? settings.path : file;
  r = avio_open(&s->muxer->pb, s->file.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    return Failure{"cannot write " + settings.path + ": " + AvError(r)};
  }
  s->made_file = true;
  std::unique_ptr<MediaWriter> writer(new MediaWriter(std::move(s)));
  r = avformat_write_header(writer->s_->muxer, nullptr);
  if (r < 0) {
    writer->Abandon();
    return Failure{"cannot write " + settings.path + ": " + AvError(r)};
  }
  return writer;
}

bool MediaWriter::WantsPictures() const {
  return s_->video != nullptr;
}

void MediaWriter::Advance(uint64_t to, const PixelSurface* picture) {
  WriteFrames(*s_, to, picture);
  // An edge placed later lies at `to` or after, and its ramp begins half a
  // ramp before it: the sound is rendered only up to a whole ramp short.
  WriteSound(*s_, SampleOfMicros(to) - s_->synth.ramp_frames, false);
}

void MediaWriter::ToneEdge(uint64_t micros, uint16_t hz) {
  PlaceToneEdge(s_->synth, SampleOfMicros(micros), hz);
}

Status MediaWriter::Finish(uint64_t end_micros, const PixelSurface* last_picture) {
  State& s = *s_;
  WriteFrames(s, end_micros, last_picture);
  // The last frame is written even when it repeats, so the picture lasts as
  // long as the session.
  if (s.video != nullptr && s.last_encoded + 1 < s.next_frame) EncodeFrame(s, s.next_frame - 1);
  // The last stop's ramp runs out past the end.
  WriteSound(s, SampleOfMicros(end_micros) + s.synth.ramp_frames, true);
  if (s.video != nullptr) Encode(s, s.video, s.video_stream, nullptr);
  Encode(s, s.audio, s.audio_stream, nullptr);
  if (s.error.empty()) {
    const int r = av_write_trailer(s.muxer);
    if (r < 0) s.Fail("cannot write " + s.settings.path, r);
  }
  if (s.error.empty()) {
    const int r = avio_closep(&s.muxer->pb);
    if (r < 0) s.Fail("cannot write " + s.settings.path, r);
  }
  if (s.error.empty()) s.made_file = false;  // done: the file is the caller's now
  if (!s.error.empty()) {
    Abandon();
    return Failure{s.error};
  }
  return Status();
}

void MediaWriter::Abandon() {
  State& s = *s_;
  avio_closep(&s.muxer->pb);  // nothing when closed already
  if (s.made_file) std::remove(s.file.c_str());
  s.made_file = false;
}

int64_t MediaWriter::frames_written() const {
  return s_->next_frame;
}

}  // namespace kalmir
