/*
 * Registers the render subcommand's options into a RenderCommand, and supplies the strict parsers
 * that later turn its typed strings into numbers, times of day and durations. AddRenderCommand
 * only binds strings. ParseDigits, ParseClockTime and ParseDuration are applied afterwards, and
 * each returns none rather than a partial value on malformed input. ParseDigits underlies the
 * other numeric checks, so none of them takes a sign, spaces or a base prefix.
 */
#include "cli/render_command.h"

#include <charconv>
#include <cmath>

#include "cli/adapter_option.h"

namespace kalmir {

namespace {

constexpr const char* kFooter =
    "The extension of OUTPUT picks what is written:\n"
    "  .mkv .mp4 .webm         video and sound\n"
    "  .flac .wav .ogg .opus   sound only\n"
    "\n"
    "Exit status:\n"
    "  0    written\n"
    "  1    the render failed\n"
    "  2    wrong input, or an OUTPUT that is not a regular file; nothing is written\n"
    "  130  ended by Ctrl-C (143: by SIGTERM)\n"
    "Unless the render ends with 0, an earlier OUTPUT is left as it was.";

}  // namespace

std::optional<int> ParseDigits(std::string_view text) {
  // The digits-only check runs first because from_chars would accept a leading minus. Nine digits
  // at most keep any value below 1,000,000,000, inside a 32-bit int, so the conversion cannot
  // overflow.
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<TimeOfDay> ParseClockTime(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t at = 0;
  for (;;) {
    if (count == 3) return std::nullopt;  // a fourth part
    // The part runs to the next colon, or to the end of the text; find's npos is clamped to the
    // size by min.
    const size_t colon = std::min(text.find(':', at), text.size());
    const std::string_view part = text.substr(at, colon - at);
    // Only the hour may have one digit, and each later part needs exactly two. So "9:05" is read,
    // while "09:5" and "9:5" are not; an empty part, as in "12:", is refused here too.
    const auto value =
        part.size() == 2 || (count == 0 && part.size() == 1) ? ParseDigits(part) : std::nullopt;
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (colon == text.size()) break;
    at = colon + 1;
  }
  // One part alone is not a time: "12" is refused, while a missing seconds part stays 0.
  if (count < 2) return std::nullopt;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  TimeOfDay t;
  t.hour = static_cast<uint16_t>(parts[0]);
  t.minute = static_cast<uint16_t>(parts[1]);
  t.second = static_cast<uint16_t>(parts[2]);
  return t;
}

std::optional<uint64_t> ParseDuration(std::string_view text) {
  struct Unit {
    std::string_view name;
    double micros;
  };
  // Longest first, so that "ms" is not read as minutes.
  constexpr Unit kUnits[] = {{"ms", 1e3}, {"h", 3.6e9}, {"m", 6e7}, {"s", 1e6}};
  double total = 0;
  size_t at = 0;
  bool any = false;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    if (end == at) return std::nullopt;
    double value = 0;
    const auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, value);
    // A run such as "1.2.3" parses only as far as "1.2", so stop falls short of end and the whole
    // text is refused.
    if (ec != std::errc() || stop != text.data() + end) return std::nullopt;
    at = end;
    double scale = 0;
    // For "1m30s": 1 meets "m" (since "m3" is not "ms"), giving 6e7; then 30 meets "s", adding
    // 3e7; the total is 9e7 microseconds, 90 seconds.
    for (const Unit& u : kUnits) {
      if (text.substr(at, u.name.size()) == u.name) {
        scale = u.micros;
        at += u.name.size();
        break;
      }
    }
    if (scale == 0) {
      // A bare number is seconds, and only alone.
      if (any || at != text.size()) return std::nullopt;
      scale = 1e6;
    }
    total += value * scale;
    any = true;
  }
  // An empty text leaves any false and is refused. The ceiling of 1e15 microseconds, about 31
  // years, keeps the rounded value far inside uint64_t.
  if (!any || total > 1e15) return std::nullopt;
  return static_cast<uint64_t>(std::llround(total));
}

// Only strings are captured here; c.render is kept so that the run can ask parsed() and
// count("--start") later. --stage1, --total and -o are required, so the parser rejects a render
// without them before any check here runs.
void AddRenderCommand(CLI::App& app, RenderCommand& c) {
  c.render = app.add_subcommand(
      "render", "Renders Stage 1 to Terminate into a video or sound file; no window opens");
  c.render->footer(kFooter);
  c.render
      ->add_option("--template", c.template_file,
                   "A template file; its record --name gives the phrases")
      ->type_name("FILE");
  c.render->add_option("--name", c.name, "The record's (or the text's template's) name")
      ->type_name("NAME");
  c.render->add_option("--phrases", c.phrases_file, "A template text (kalmir templates export)")
      ->type_name("TEXTFILE");
  c.render->add_option("--phrase", c.phrases, "A phrase; repeat for each, 1 to 10")
      ->type_name("TEXT");
  c.render->add_option("--stage1", c.stage1, "The Stage 1 Time, as on the form")
      ->type_name("HH.MM")
      ->required();
  c.render->add_option("--total", c.total, "The Total Session Time, as on the form")
      ->type_name("HH.MM")
      ->required();
  c.render->add_option("--start", c.start, "The time of day the session starts at (now)")
      ->type_name("HH:MM[:SS]");
  c.render
      ->add_option("--key-after", c.key_after,
                   "A key pressed this far into the graphics stages (90s, 1m30s, 500ms)")
      ->type_name("DURATION");
  c.render->add_option("-o,--output", c.output, "The file to write")
      ->type_name("OUTPUT")
      ->required();
  // capture_default_str shows the member's initial value, 1280x960, as the default in the help.
  c.render->add_option("--size", c.size, "The picture's size")
      ->type_name("WxH")
      ->capture_default_str();
  c.render->add_option("--fps", c.fps, "Frames a second")->type_name("N")->capture_default_str();
  // The same --adapter option the top level has, writing into c.adapter, whose initial value is
  // "auto".
  AddAdapterOption(*c.render, c.adapter);
}

}  // namespace kalmir
