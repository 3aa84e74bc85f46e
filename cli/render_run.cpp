// Running `kalmir render`: the command's input checked, then the render with
// FFmpeg's libraries. Kept apart from the command's options, so that only
// what runs a render (the kalmir-render helper, the tests) links the encoder.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>

#include "cli/adapter_option.h"
#include "cli/command_line.h"
#include "cli/render_command.h"
#include "cli/text_input.h"
#include "platform/host/local_time.h"
#include "platform/outcome.h"
#include "render/render_job.h"
#include "render/render_plan.h"
#include "templates_text/stored_records.h"
#include "templates_text/template_text.h"

namespace kalmir {

namespace {

constexpr int kExitBadInput = kExitUsage;
constexpr int kMaxSide = 7680;
constexpr int kMinSide = 16;
// A template text for one render holds a template or a few: far less than this.
constexpr size_t kMaxPhrasesTextBytes = 64 * 1024;

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// The phrases typed (UTF-8) as a session holds them.
SessionTemplate SessionOf(const std::vector<std::string>& cp437_phrases) {
  SessionTemplate session;
  session.PhraseCount = static_cast<int16_t>(cp437_phrases.size());
  for (size_t i = 0; i < cp437_phrases.size(); ++i) session.Phrases[i].Assign(cp437_phrases[i]);
  return session;
}

// Each reading of the command below fails with the line that tells the
// person what is wrong with the input; the render then does not start.

Result<std::vector<std::string>> PhrasesOfRecord(const RenderCommand& c) {
  StoredRecords stored;
  const int result = ReadStoredRecords(c.template_file, stored);
  if (result != kFileOk) {
    return Failure{"cannot open " + c.template_file + ": " + FileResultText(result)};
  }
  if (IsTemplateTextFile(c.template_file)) {
    return Failure{c.template_file +
                   " is a template text, as export writes it, not a template file; give it with "
                   "--phrases"};
  }
  const auto name = Utf8TextToCp437(c.name);
  const int k = name ? FindRecord(stored, *name) : -1;
  if (k < 0) return Failure{"no template named \"" + c.name + "\" in " + c.template_file};
  return TemplateOfRecord(stored.records[k]).phrases;
}

Result<std::vector<std::string>> PhrasesOfText(const RenderCommand& c) {
  std::string text, why;
  std::istringstream none;
  switch (ReadBoundedText(c.phrases_file, none, kMaxPhrasesTextBytes, text, why)) {
    case TextRead::kRead:
      break;
    case TextRead::kTooLarge:
      return Failure{"--phrases " + c.phrases_file + " is larger than " +
                     ByteLimitText(kMaxPhrasesTextBytes) + ", the most it may be"};
    case TextRead::kCannotRead:
      return Failure{"cannot read " + c.phrases_file + ": " + why};
  }
  const TemplateText read = ReadTemplateText(text);
  if (!read.errors.empty()) {
    const TextError& e = read.errors.front();
    return Failure{c.phrases_file + ":" + std::to_string(e.line) + ": " + e.message};
  }
  if (c.name.empty()) {
    if (read.templates.size() != 1) {
      return Failure{c.phrases_file + " holds " + std::to_string(read.templates.size()) +
                     " templates; choose one with --name"};
    }
    return read.templates.front().phrases;
  }
  const auto name = Utf8TextToCp437(c.name);
  for (const TextTemplate& t : read.templates) {
    if (name && t.name == *name) return t.phrases;
  }
  return Failure{"no template named \"" + c.name + "\" in " + c.phrases_file};
}

Result<std::vector<std::string>> PhrasesTyped(const RenderCommand& c) {
  std::vector<std::string> phrases;
  for (const std::string& typed : c.phrases) {
    const auto phrase = Utf8TextToCp437(typed);
    if (!phrase) return Failure{"--phrase " + Quoted(typed) + ": " + Cp437Refusal(typed)};
    if (phrase->size() > static_cast<size_t>(kPhraseCapacity)) {
      return Failure{"--phrase " + Quoted(typed) + " is longer than " +
                     std::to_string(kPhraseCapacity) + " characters"};
    }
    phrases.push_back(*phrase);
  }
  return phrases;
}

Result<SessionTemplate> PhrasesOf(const RenderCommand& c) {
  const int sources =
      int(!c.template_file.empty()) + int(!c.phrases_file.empty()) + int(!c.phrases.empty());
  if (sources != 1) return Failure{"give the phrases by one of --template, --phrases or --phrase"};
  if (!c.template_file.empty() && c.name.empty()) return Failure{"--template needs --name"};
  if (!c.phrases.empty() && !c.name.empty())
    return Failure{"--name goes with --template or --phrases"};
  const Result<std::vector<std::string>> phrases = !c.template_file.empty()  ? PhrasesOfRecord(c)
                                                   : !c.phrases_file.empty() ? PhrasesOfText(c)
                                                                             : PhrasesTyped(c);
  if (!phrases.ok()) return Failure{phrases.error};
  if (phrases.value.empty()) return Failure{"the template holds no phrase"};
  if (phrases.value.size() > static_cast<size_t>(kPhraseSlots)) {
    return Failure{"at most " + std::to_string(kPhraseSlots) + " phrases"};
  }
  return SessionOf(phrases.value);
}

Result<StageDuration> DurationOf(const char* option, const std::string& typed) {
  const std::optional<StageDuration> d = SplitHhMm(typed);
  if (!d) return Failure{std::string(option) + " " + Quoted(typed) + ": the format is HH.MM"};
  return *d;
}

Result<MediaSettings> MediaOf(const RenderCommand& c) {
  MediaSettings media;
  media.path = c.output;
  if (!IsKnownOutputType(c.output)) {
    return Failure{"unknown output type " + Quoted(c.output) +
                   ": use .mkv, .mp4, .webm, .flac, .wav, .ogg or .opus"};
  }
  const size_t x = c.size.find('x');
  const auto w =
      x == std::string::npos ? std::nullopt : ParseDigits(std::string_view(c.size).substr(0, x));
  const auto h =
      x == std::string::npos ? std::nullopt : ParseDigits(std::string_view(c.size).substr(x + 1));
  if (!w || !h || *w < kMinSide || *h < kMinSide || *w > kMaxSide || *h > kMaxSide || *w % 2 ||
      *h % 2) {
    return Failure{"--size " + Quoted(c.size) + ": give WxH, even numbers from 16 to 7680"};
  }
  media.width = *w;
  media.height = *h;
  const auto fps = ParseDigits(c.fps);
  if (!fps || *fps < 1 || *fps > 120) return Failure{"--fps " + Quoted(c.fps) + ": 1 to 120"};
  media.fps = *fps;
  return media;
}

// A file's size as a person reads it: "512 bytes", "12.3 kB", "408.0 MB".
std::string SpokenSize(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
  double size = double(bytes) / 1000;
  int unit = 0;
  while (size >= 1000 && unit < 3) size /= 1000, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
  return text;
}

// The line told when a render has ended: the file, how long it plays, its size.
std::string WrittenLine(const std::string& path, uint64_t length_micros) {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(path, ec);
  return "wrote " + path + ": it plays " + SpokenLength((length_micros + 500'000) / 1'000'000) +
         (ec ? std::string() : ", " + SpokenSize(bytes));
}

Result<RenderJob> JobOf(const RenderCommand& c, const TimeOfDay& now) {
  RenderJob job;
  const Result<SessionTemplate> session = PhrasesOf(c);
  if (!session.ok()) return Failure{session.error};
  job.session.session = session.value;
  const Result<StageDuration> stage1 = DurationOf("--stage1", c.stage1);
  if (!stage1.ok()) return Failure{stage1.error};
  job.session.stage1 = stage1.value;
  const Result<StageDuration> total = DurationOf("--total", c.total);
  if (!total.ok()) return Failure{total.error};
  job.session.total = total.value;
  job.session.start = now;
  if (c.render->count("--start") > 0) {
    const auto start = ParseClockTime(c.start);
    if (!start) return Failure{"--start " + Quoted(c.start) + ": give HH:MM or HH:MM:SS"};
    job.session.start = *start;
  }
  if (c.render->count("--key-after") > 0) {
    job.session.key_after_micros = ParseDuration(c.key_after);
    if (!job.session.key_after_micros) {
      return Failure{"--key-after " + Quoted(c.key_after) +
                     ": give a duration such as 90s or 1m30s"};
    }
  }
  // An end minute of 59 never passes: without a key, that stage, and the
  // render with it, would never end.
  if (!job.session.key_after_micros) {
    const struct {
      const char* option;
      StageDuration duration;
    } ends[] = {{"--stage1", job.session.stage1}, {"--total", job.session.total}};
    for (const auto& end : ends) {
      if ((job.session.start.minute + end.duration.Minutes) % 60 == 59) {
        return Failure{std::string(end.option) +
                       " ends at minute 59, which a session never sees pass; give --key-after"};
      }
    }
  }
  // A session's "auto" finds the desktop's EGA/VGA geometry; so does a render.
  job.session.adapter = AdapterNamed(c.adapter).value_or(Adapter::kEgaVga);
  const Result<MediaSettings> media = MediaOf(c);
  if (!media.ok()) return Failure{media.error};
  job.media = media.value;
  return job;
}

}  // namespace

int RunRenderCommand(const RenderCommand& c, const TimeOfDay& now, std::ostream& err) {
  const Result<RenderJob> made = JobOf(c, now);
  if (!made.ok()) {
    err << "kalmir render: " << made.error << '\n';
    return kExitBadInput;
  }
  const RenderJob& job = made.value;
  InterruptGuard interrupt;
  RenderFeedback feedback;
  feedback.stop = interrupt.flag();
  // Told whether or not a terminal watches, so a typo in a time shows at once.
  feedback.started = [&] {
    err << "kalmir render: " << DescribeRenderPlan(job.session, PlanRender(job.session)) << '\n'
        << std::flush;
  };
  // The bar only where a person watches: the program's own stderr, on a terminal.
  if (&err == &std::cerr && StderrIsTerminal()) feedback.bar = &std::cerr;
  const RenderOutcome outcome = RenderToFile(job, feedback);
  if (outcome.exit_code != 0) {
    err << "kalmir render: " << outcome.error << '\n';
    // An output that cannot be written is the person's input, like a wrong time.
    if (outcome.output_refused) return kExitBadInput;
    return outcome.exit_code;
  }
  err << "kalmir render: " << WrittenLine(job.media.path, outcome.end_micros) << '\n';
  return outcome.exit_code;
}

int RunRenderInProcess(const RenderCommand& command, std::ostream& err) {
  return RunRenderCommand(command, LocalTimeOfDay(), err);
}

}  // namespace kalmir
