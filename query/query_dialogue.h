// The Query dialogue: the first part of the Query stage, which yields the
// Session Template for Stage 2.
#pragma once

#include "platform/runtime/machine.h"
#include "types/session_template.h"
#include "store/template_file.h"

namespace kalmir {

// Shows the QueryForm and asks for the option, in passes until one of them
// gives a template:
//   I  the user types 1 to 10 phrases (an empty line ends the series and a
//      series of none is refused), and may store them under a record name in
//      a template file, which is created when it does not exist;
//   S  the user names a template file and a record in it, which is loaded.
// A file that cannot be opened on S, or a record that is missing or unusable,
// leads to a question whether to try another; N starts a new pass.
// Returns with 1 to 10 phrases in `session` and the QueryForm on the screen:
// after S the spans of rows 11 and 12 are still highlighted, after I they are
// off. No template file is left open.
void QueryDialogue(Machine& m, SessionTemplate& session, TemplateStore& store);

}  // namespace kalmir
