// `kalmir render`: the graphics half of a session, Stage 1 to Terminate,
// written to a video or sound file instead of a window. The command line
// gives what the form would: the phrases (a template file's record, a
// template text, or --phrase), the two HH.MM times, and the time of day the
// session starts at.
//
// Exit codes: 0 written; 1 the render failed; 2 wrong input, told in one line
// before anything is written; 130 Ctrl-C (143 SIGTERM). The file is written
// under a temporary name and renamed onto the output only when complete, so a
// render that does not end with 0 leaves an earlier file of that name as it
// was and nothing of its own.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

struct RenderCommand {
  CLI::App* render = nullptr;

  std::string template_file;         // --template
  std::string name;                  // --name
  std::string phrases_file;          // --phrases
  std::vector<std::string> phrases;  // --phrase, UTF-8
  std::string stage1, total;         // HH.MM as typed
  std::string start;                 // HH:MM[:SS]; not given means now
  std::string key_after;             // a duration; not given means no key
  std::string output;                // -o
  std::string size = "1280x960";
  std::string fps = "30";  // read as a decimal number
  std::string adapter = "auto";
};

// Adds `render` to `app`, filling `command`.
void AddRenderCommand(CLI::App& app, RenderCommand& command);

// Runs it; `now` is the time of day when --start is not given. Returns the
// exit code. Defined in render_run.cpp, with the encoder (kalmir_cli_render).
int RunRenderCommand(const RenderCommand& command, const TimeOfDay& now, std::ostream& err);

// A number in decimal digits: no sign, no base prefix (a leading 0 is not octal).
std::optional<int> ParseDigits(std::string_view text);

// A time of day typed as HH:MM or HH:MM:SS, in decimal digits only.
std::optional<TimeOfDay> ParseClockTime(std::string_view text);

// A duration: seconds ("90", "2.5"), or numbers with units ("1m30s",
// "500ms", "1h"); microseconds, nothing when it cannot be read.
std::optional<uint64_t> ParseDuration(std::string_view text);

}  // namespace kalmir
