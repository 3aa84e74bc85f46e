// The command line of the desktop program: `kalmir` alone starts a session as
// it always has; options choose a window and the display geometry; --help and
// --version answer and leave. Subcommands (such as `kalmir templates`) hang off
// the same parser and never start a session.
//
// Exit codes: 0, 1 and 255 are the session's own (done, no graphics,
// Ctrl-Break); 2 is a command line that could not be understood, told on
// stderr before any window opens.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>

#include "driver/exit_codes.h"
#include "platform/backend.h"

namespace kalmir {

// How the session's window is to be set up.
struct SessionOptions {
  bool window = false;             // start in a window rather than full screen
  std::optional<Adapter> adapter;  // the display geometry; none means detected
};

// Starts a session with the options; returns its exit code.
using StartSession = std::function<int(const SessionOptions&)>;

struct RenderCommand;
// Runs a `kalmir render` whose command line was understood; returns its exit code.
using RunRender = std::function<int(const RenderCommand&, std::ostream& err)>;

// The render run in this process, the time of day taken now. It needs the
// encoder, and with it FFmpeg's libraries: it is defined in render_run.cpp,
// which only kalmir_cli_render links, so that the session's program need not
// load them at every start.
int RunRenderInProcess(const RenderCommand& command, std::ostream& err);

// Parses `args` (argv, program name first) and does what they ask: help,
// version and wrong input are written to `out` or `err` and give their exit
// code; a subcommand runs with `in` as its standard input, a render through
// `render`; a session is handed to `start`. Returns the program's exit code.
int RunCommandLine(std::span<const char* const> args, std::istream& in, std::ostream& out,
                   std::ostream& err, const StartSession& start,
                   const RunRender& render = RunRenderInProcess);

}  // namespace kalmir
