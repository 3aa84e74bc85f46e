#include "render/render_job.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "platform/host/file_replace.h"
#include "platform/host/record_file.h"
#include "render/render_plan.h"

namespace kalmir {

namespace {

// Thrown through the session when Ctrl-C is seen, to leave it at once.
struct RenderInterrupted {};

volatile std::sig_atomic_t g_interrupted = 0;

// Holds the signal that ends the render, 0 while none has come.
extern "C" void OnInterrupt(int signal) {
  g_interrupted = signal;
}

std::string Clock(double seconds) {
  const auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// The progress bar, redrawn in place a few times a second.
class ProgressBar {
 public:
  ProgressBar(std::ostream* out, uint64_t length)
      : out_(out), length_(std::max<uint64_t>(length, 1)) {}
  // A bar left unfinished (a failure, Ctrl-C) still ends its line, so what
  // is told next starts a line of its own.
  ~ProgressBar() {
    if (drawn_ && !done_) *out_ << '\n' << std::flush;
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(uint64_t at, bool done = false) {
    if (out_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (!done && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    // The length is an estimate: the bar waits at 99% until the end.
    const double part = done ? 1.0 : std::min(0.99, double(at) / double(length_));
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const double left = part > 0 ? elapsed / part - elapsed : 0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(part * kWidth);
    *out_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
          << static_cast<int>(part * 100) << "%  " << Clock(elapsed) << " elapsed  " << Clock(left)
          << " left " << std::flush;
    drawn_ = true;
    done_ = done;
    if (done) *out_ << '\n';
  }

 private:
  std::ostream* out_;
  uint64_t length_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
  bool drawn_ = false;
  bool done_ = false;
};

// Passes the timeline on to the file, and sees to the bar and to Ctrl-C.
class FeedbackSink : public TimelineSink {
 public:
  FeedbackSink(MediaWriter& writer, ProgressBar& bar, const volatile std::sig_atomic_t* stop)
      : writer_(writer), bar_(bar), stop_(stop) {}

  bool WantsPictures() const override { return writer_.WantsPictures(); }
  void Advance(uint64_t to, const PixelSurface* picture) override {
    if (stop_ != nullptr && *stop_) throw RenderInterrupted{};
    writer_.Advance(to, picture);
    bar_.Update(to);
  }
  void ToneEdge(uint64_t micros, uint16_t hz) override { writer_.ToneEdge(micros, hz); }

 private:
  MediaWriter& writer_;
  ProgressBar& bar_;
  const volatile std::sig_atomic_t* stop_;
};

// The exit code of a render ended by `stop`: as a shell tells a program ended
// by a signal; a stop request that is not a signal counts as Ctrl-C.
int StoppedExitCode(const volatile std::sig_atomic_t* stop) {
  return 128 + (*stop > 1 ? int(*stop) : SIGINT);
}

}  // namespace

RenderOutcome RenderToFile(const RenderJob& job, const RenderFeedback& feedback) {
  RenderOutcome outcome;
  std::string target;
  if (LookAtOutput(job.media.path, target) == OutputKind::kOther) {
    outcome.exit_code = kExitRenderFailed;
    outcome.output_refused = true;
    outcome.error = job.media.path + " exists and is not a regular file; it is left alone";
    return outcome;
  }
  RemoveLeftoverTemps(target);
  std::string temp;
  if (CreateTempBeside(target, temp) != kFileOk) {
    outcome.exit_code = kExitRenderFailed;
    outcome.output_refused = true;
    outcome.error = "cannot write " + job.media.path + ": no file can be made in its folder";
    return outcome;
  }
  Result<std::unique_ptr<MediaWriter>> opened = MediaWriter::Open(job.media, temp);
  if (!opened.ok()) {
    std::remove(temp.c_str());
    outcome.exit_code = kExitRenderFailed;
    outcome.output_refused = true;
    outcome.error = opened.error;
    return outcome;
  }
  const std::unique_ptr<MediaWriter> writer = std::move(opened.value);
  if (feedback.started) feedback.started();
  ProgressBar bar(feedback.bar, PlanRender(job.session).length_seconds * 1'000'000);
  FeedbackSink sink(*writer, bar, feedback.stop);
  RenderBackend backend(sink);
  int code = 0;
  try {
    code = RunGraphicsHalf(backend, job.session);
  } catch (const RenderInterrupted&) {
    writer->Abandon();
    outcome.exit_code = StoppedExitCode(feedback.stop);
    outcome.error = "interrupted; " + job.media.path + " not written";
    return outcome;
  }
  outcome.end_micros = backend.now_micros;
  if (code != 0) {
    writer->Abandon();
    outcome.exit_code = kExitRenderFailed;
    outcome.error = "the graphics screen could not be opened";
    return outcome;
  }
  if (const Status finished = writer->Finish(backend.now_micros, backend.picture());
      !finished.ok()) {
    outcome.exit_code = kExitRenderFailed;
    outcome.error = finished.error;
    return outcome;
  }
  // Ctrl-C up to the rename still wins, however late it comes.
  int code_of_rename = kFileOk;
  switch (CommitTemp(temp, target, feedback.stop, code_of_rename)) {
    case CommitResult::kDone:
      break;
    case CommitResult::kStopped:
      outcome.exit_code = StoppedExitCode(feedback.stop);
      outcome.error = "interrupted; " + job.media.path + " not written";
      return outcome;
    case CommitResult::kFailed:
      outcome.exit_code = kExitRenderFailed;
      outcome.error = "cannot write " + job.media.path + " (is the disk full?)";
      return outcome;
  }
  bar.Update(backend.now_micros, true);
  outcome.frames = writer->frames_written();
  return outcome;
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

InterruptGuard::InterruptGuard() {
  g_interrupted = 0;
  old_interrupt_ = std::signal(SIGINT, OnInterrupt);
  old_terminate_ = std::signal(SIGTERM, OnInterrupt);
}

InterruptGuard::~InterruptGuard() {
  std::signal(SIGINT, old_interrupt_);
  std::signal(SIGTERM, old_terminate_);
}

const volatile std::sig_atomic_t* InterruptGuard::flag() const {
  return &g_interrupted;
}

}  // namespace kalmir
