// Putting a whole new file in the place of an old one, so that a reader, a
// crash or a kill finds the old file or the complete new one, never a mix:
// the new content goes into a temporary file in the same folder (a rename
// within one file system is atomic), is forced to disk, and is renamed over
// the old file. A temporary file that a killed writer leaves behind is named
// for its process, and removed by the next writer once that process is gone.
#pragma once

#include <csignal>
#include <cstdint>
#include <span>
#include <string>

namespace kalmir {

// Creates an empty temporary file beside `target`, named
// ".NAME.kalmir-PID-N", with the permissions a new file gets. Returns a
// record file result code; on kFileOk, `temp` holds its path.
int CreateTempBeside(const std::string& target, std::string& temp);

// Makes `bytes` the whole content of `target`, all or nothing, through a
// temporary file. An existing target keeps its permissions (and its owner,
// where the system lets us); a symbolic link stays one, and the file it leads
// to is replaced. With `create`, the target must not exist: it is made only
// if no file of that name has appeared meanwhile (kFileExists, nothing
// changed). Returns kFileOk or the result code of the failure; the target is
// then as it was and the temporary file gone.
int ReplaceFileContents(const std::string& target, std::span<const uint8_t> bytes, bool create);

enum class CommitResult { kDone, kStopped, kFailed };

// Forces the finished `temp` to disk and renames it over `target`, keeping an
// existing target's permissions, unless `stop` (set by a signal handler) is
// set by then. SIGINT and SIGTERM are held back from the last look at `stop`
// until the rename is done, so a signal that comes before the rename always
// wins. Unless kDone, `temp` is removed and the target left as it was; with
// kFailed, `code` holds the result code.
CommitResult CommitTemp(const std::string& temp, const std::string& target,
                        const volatile std::sig_atomic_t* stop, int& code);

// Removes the temporary files that writers killed before their rename left
// beside `target`: those whose process no longer runs.
void RemoveLeftoverTemps(const std::string& target);

enum class OutputKind {
  kNone,     // nothing of that name: a new file is made
  kRegular,  // a regular file, to be replaced
  kOther,    // a directory, device, fifo or socket (or a link to one): refused
};

// What stands at `path`. For a symbolic link, what it leads to; `resolved`
// then names the file a rename must replace (the link's target), else `path`.
OutputKind LookAtOutput(const std::string& path, std::string& resolved);

}  // namespace kalmir
