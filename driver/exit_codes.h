// Exit codes shared by the program's commands.
#pragma once

namespace kalmir {

// The data given was not what the command reads: a damaged record, a text
// where a template file belongs, a text that cannot be imported.
inline constexpr int kExitBadData = 1;

}  // namespace kalmir
