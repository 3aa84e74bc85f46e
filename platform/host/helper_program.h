// The package's helper programs: found where the running executable is, and
// run in its place. `kalmir render` runs as a helper of its own, so that the
// encoder's libraries are loaded only when a render runs, never at the start
// of a session.
#pragma once

#include <span>
#include <string>

namespace kalmir {

// The helper `name` for the executable in `folder`: `installed` (a path
// relative to that folder, where the package puts it) when that is a file,
// else `name` beside the executable (as in a build tree). "" when neither is.
std::string FindHelperBeside(const std::string& folder, const std::string& installed,
                             const std::string& name);

// The same for the running executable's folder.
std::string FindHelper(const std::string& installed, const std::string& name);

// Replaces this process with `program` run with `args` (its argv, name
// first), after writing out the standard streams. Returns only when that
// failed, with the reason.
std::string ExecHelper(const std::string& program, std::span<const char* const> args);

}  // namespace kalmir
