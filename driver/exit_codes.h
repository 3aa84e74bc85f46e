// Every exit code the program has, in one place. A session keeps the three
// it has always had; the command line's subcommands add theirs, so that a
// script can tell "the data" from "the machine".
#pragma once

namespace kalmir {

// A session.
inline constexpr int kExitDone = 0;         // after the Terminate stage; a command done
inline constexpr int kExitNoGraphics = 1;   // the graphics screen could not be opened
inline constexpr int kExitCtrlBreak = 255;  // Ctrl-Break acted on, or the window closed

// The command line.
inline constexpr int kExitUsage = 2;  // wrong arguments or input; nothing was done
// `templates`: findings or errors in the data (a damaged record, a name not
// found, a text that could not be imported).
inline constexpr int kExitBadData = 1;
// The machine, not the data: a full disk, a file in use by another writer, an
// output that could not be written, memory run out. Nothing was changed.
inline constexpr int kExitCannotWrite = 3;

// `render`.
inline constexpr int kExitRenderFailed = 1;  // encoding failed, or no graphics
// Ended by a signal, as a shell reports it: 128 + the signal's number.
inline constexpr int kExitInterrupted = 130;  // Ctrl-C (SIGINT)
inline constexpr int kExitTerminated = 143;   // SIGTERM

}  // namespace kalmir
