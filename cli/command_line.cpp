#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "cli/adapter_option.h"
#include "cli/render_command.h"
#include "cli/templates_command.h"

namespace kalmir {

namespace {

constexpr const char* kDescription =
    "KALMIR, self-hypnosis support: one session of five stages. Two information\n"
    "pages and a form in text mode, where you type your suggestion phrases or\n"
    "recall them from a template file, then Stage 1, Interim, Stage 2 and\n"
    "Terminate in graphics, with tones.\n";

constexpr const char* kFooter =
    "Adapters:\n"
    "  auto  as the display reports it (the default)\n"
    "  cga   640x200\n"
    "  ega   640x480\n"
    "  herc  720x348\n"
    "\n"
    "Exit status:\n"
    "  0    the session ran to its end\n"
    "  1    the graphics screen could not be opened\n"
    "  2    the command line was wrong\n"
    "  3    this text or a command's output could not be written (a full disk)\n"
    "  255  the session was ended by Ctrl-Break or by closing the window\n"
    "The commands add their own: see 'kalmir templates --help', 'kalmir render --help'.";

// The usage line of the (sub)command the parser got to, for an error message.
std::string UsageOf(const CLI::App& app) {
  const CLI::App* at = &app;
  std::string name = app.get_name();
  while (!at->get_subcommands().empty()) {
    at = at->get_subcommands().front();
    name += " " + at->get_name();
  }
  return CLI::Formatter().make_usage(at, name);
}

int RunParsed(std::span<const char* const> args, std::istream& in, std::ostream& out,
              std::ostream& err, const StartSession& start, const RunRender& run_render) {
  CLI::App app{kDescription, "kalmir"};
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "Show this help and leave");
  app.set_version_flag("--version", std::string("kalmir ") + KALMIR_VERSION,
                       "Show the version and leave");

  SessionOptions options;
  app.add_flag("--window", options.window, "Start in a window instead of full screen")
      ->disable_flag_override();
  std::string adapter = "auto";
  AddAdapterOption(app, adapter);
  TemplatesCommand templates;
  AddTemplatesCommand(app, templates);
  RenderCommand render;
  AddRenderCommand(app, render);

  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    // The parser's help stops short of a line end after the footer.
    const std::string help = app.help();
    out << help << (help.ends_with('\n') ? "" : "\n");
    return 0;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "kalmir: " << e.what() << '\n'
        << UsageOf(app) << "Run 'kalmir --help' for more information.\n";
    return kExitUsage;
  }

  if (templates.templates->parsed()) return RunTemplatesCommand(templates, in, out, err);
  if (render.render->parsed()) return run_render(render, err);
  options.adapter = AdapterNamed(adapter);
  return start(options);
}

}  // namespace

int RunCommandLine(std::span<const char* const> args, std::istream& in, std::ostream& out,
                   std::ostream& err, const StartSession& start, const RunRender& render) {
  int code = kExitDone;
  try {
    code = RunParsed(args, in, out, err, start, render);
  } catch (const std::bad_alloc&) {
    err << "kalmir: out of memory\n";
    return kExitCannotWrite;
  } catch (const std::exception& e) {
    err << "kalmir: " << e.what() << '\n';
    return kExitCannotWrite;
  }
  // What was written must have reached its file: a listing or a backup cut
  // short by a full disk is a failure, as the standard tools take it.
  errno = 0;
  out.flush();
  if (!out) {
    // The system's reason is known when the last of it failed here; a stream
    // that failed on the way, and wrote no more, has only the fact.
    const int why = errno;
    err << "kalmir: cannot write the standard output"
        << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << '\n';
    return kExitCannotWrite;
  }
  return code;
}

}  // namespace kalmir
