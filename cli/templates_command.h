// `kalmir templates`: template files from the command line. A person lists,
// shows, exports to text, imports from text and checks the 433-byte record
// files that sessions keep, without starting a session.
//
// Exit codes: 0 done; 1 the data had findings or errors (a damaged record, a
// name not found, a text that could not be imported); 2 the command could not
// be carried out as asked (wrong arguments, a file that cannot be opened).
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

#include "driver/exit_codes.h"

namespace kalmir {

inline constexpr int kExitFindings = kExitBadData;  // findings or errors in the data

// The subcommands and what they were given.
struct TemplatesCommand {
  CLI::App* templates = nullptr;
  CLI::App* list = nullptr;
  CLI::App* show = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* import = nullptr;
  CLI::App* check = nullptr;

  std::string file;                // the template file
  std::string name;                // show: the record's name, as typed (UTF-8)
  std::vector<std::string> names;  // export: the records' names; none means all
  std::string text_file;           // import: the text; empty means standard input
  bool replace = false;            // import: rewrite records whose names the text holds
};

// Adds `templates` and its five subcommands to `app`, filling `command`.
void AddTemplatesCommand(CLI::App& app, TemplatesCommand& command);

// Runs the subcommand the parser got to; returns the exit code. Output is
// plain text either way, to a terminal or a pipe: no colours, no paging.
int RunTemplatesCommand(const TemplatesCommand& command, std::istream& in, std::ostream& out,
                        std::ostream& err);

}  // namespace kalmir
