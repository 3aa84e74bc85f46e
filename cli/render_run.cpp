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

// Reports wrong input in one line; the render does not start.
struct BadInput {
  std::string message;
};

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

std::vector<std::string> PhrasesOfRecord(const RenderCommand& c) {
  StoredRecords stored;
  const int result = ReadStoredRecords(c.template_file, stored);
  if (result != kFileOk) {
    throw BadInput{"cannot open " + c.template_file + ": " + FileResultText(result)};
  }
  if (IsTemplateTextFile(c.template_file)) {
    throw BadInput{c.template_file +
                   " is a template text, as export writes it, not a template file; give it with "
                   "--phrases"};
  }
  const auto name = Utf8TextToCp437(c.name);
  const int k = name ? FindRecord(stored, *name) : -1;
  if (k < 0) throw BadInput{"no template named \"" + c.name + "\" in " + c.template_file};
  return TemplateOfRecord(stored.records[k]).phrases;
}

std::vector<std::string> PhrasesOfText(const RenderCommand& c) {
  std::string text, why;
  std::istringstream none;
  switch (ReadBoundedText(c.phrases_file, none, kMaxPhrasesTextBytes, text, why)) {
    case TextRead::kRead:
      break;
    case TextRead::kTooLarge:
      throw BadInput{"--phrases " + c.phrases_file + " is larger than " +
                     ByteLimitText(kMaxPhrasesTextBytes) + ", the most it may be"};
    case TextRead::kCannotRead:
      throw BadInput{"cannot read " + c.phrases_file + ": " + why};
  }
  const TemplateText read = ReadTemplateText(text);
  if (!read.errors.empty()) {
    const TextError& e = read.errors.front();
    throw BadInput{c.phrases_file + ":" + std::to_string(e.line) + ": " + e.message};
  }
  if (c.name.empty()) {
    if (read.templates.size() != 1) {
      throw BadInput{c.phrases_file + " holds " + std::to_string(read.templates.size()) +
                     " templates; choose one with --name"};
    }
    return read.templates.front().phrases;
  }
  const auto name = Utf8TextToCp437(c.name);
  for (const TextTemplate& t : read.templates) {
    if (name && t.name == *name) return t.phrases;
  }
  throw BadInput{"no template named \"" + c.name + "\" in " + c.phrases_file};
}

std::vector<std::string> PhrasesTyped(const RenderCommand& c) {
  std::vector<std::string> phrases;
  for (const std::string& typed : c.phrases) {
    const auto phrase = Utf8TextToCp437(typed);
    if (!phrase) throw BadInput{"--phrase " + Quoted(typed) + ": " + Cp437Refusal(typed)};
    if (phrase->size() > static_cast<size_t>(kPhraseCapacity)) {
      throw BadInput{"--phrase " + Quoted(typed) + " is longer than " +
                     std::to_string(kPhraseCapacity) + " characters"};
    }
    phrases.push_back(*phrase);
  }
  return phrases;
}

SessionTemplate PhrasesOf(const RenderCommand& c) {
  const int sources =
      int(!c.template_file.empty()) + int(!c.phrases_file.empty()) + int(!c.phrases.empty());
  if (sources != 1) throw BadInput{"give the phrases by one of --template, --phrases or --phrase"};
  if (!c.template_file.empty() && c.name.empty()) throw BadInput{"--template needs --name"};
  if (!c.phrases.empty() && !c.name.empty())
    throw BadInput{"--name goes with --template or --phrases"};
  const std::vector<std::string> phrases = !c.template_file.empty()  ? PhrasesOfRecord(c)
                                           : !c.phrases_file.empty() ? PhrasesOfText(c)
                                                                     : PhrasesTyped(c);
  if (phrases.empty()) throw BadInput{"the template holds no phrase"};
  if (phrases.size() > static_cast<size_t>(kPhraseSlots)) {
    throw BadInput{"at most " + std::to_string(kPhraseSlots) + " phrases"};
  }
  return SessionOf(phrases);
}

StageDuration DurationOf(const char* option, const std::string& typed) {
  const std::optional<StageDuration> d = SplitHhMm(typed);
  if (!d) throw BadInput{std::string(option) + " " + Quoted(typed) + ": the format is HH.MM"};
  return *d;
}

MediaSettings MediaOf(const RenderCommand& c) {
  MediaSettings media;
  media.path = c.output;
  if (!IsKnownOutputType(c.output)) {
    throw BadInput{"unknown output type " + Quoted(c.output) +
                   ": use .mkv, .mp4, .webm, .flac, .wav, .ogg or .opus"};
  }
  const size_t x = c.size.find('x');
  const auto w =
      x == std::string::npos ? std::nullopt : ParseDigits(std::string_view(c.size).substr(0, x));
  const auto h =
      x == std::string::npos ? std::nullopt : ParseDigits(std::string_view(c.size).substr(x + 1));
  if (!w || !h || *w < kMinSide || *h < kMinSide || *w > kMaxSide || *h > kMaxSide || *w % 2 ||
      *h % 2) {
    throw BadInput{"--size " + Quoted(c.size) + ": give WxH, even numbers from 16 to 7680"};
  }
  media.width = *w;
  media.height = *h;
  const auto fps = ParseDigits(c.fps);
  if (!fps || *fps < 1 || *fps > 120) throw BadInput{"--fps " + Quoted(c.fps) + ": 1 to 120"};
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

RenderJob JobOf(const RenderCommand& c, const TimeOfDay& now) {
  RenderJob job;
  job.session.session = PhrasesOf(c);
  job.session.stage1 = DurationOf("--stage1", c.stage1);
  job.session.total = DurationOf("--total", c.total);
  job.session.start = now;
  if (c.render->count("--start") > 0) {
    const auto start = ParseClockTime(c.start);
    if (!start) throw BadInput{"--start " + Quoted(c.start) + ": give HH:MM or HH:MM:SS"};
    job.session.start = *start;
  }
  if (c.render->count("--key-after") > 0) {
    job.session.key_after_micros = ParseDuration(c.key_after);
    if (!job.session.key_after_micros) {
      throw BadInput{"--key-after " + Quoted(c.key_after) +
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
        throw BadInput{std::string(end.option) +
                       " ends at minute 59, which a session never sees pass; give --key-after"};
      }
    }
  }
  // A session's "auto" finds the desktop's EGA/VGA geometry; so does a render.
  job.session.adapter = AdapterNamed(c.adapter).value_or(Adapter::kEgaVga);
  job.media = MediaOf(c);
  return job;
}

}  // namespace

int RunRenderCommand(const RenderCommand& c, const TimeOfDay& now, std::ostream& err) {
  RenderJob job;
  try {
    job = JobOf(c, now);
  } catch (const BadInput& bad) {
    err << "kalmir render: " << bad.message << '\n';
    return kExitBadInput;
  }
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
