// The single-key answer of a question on the QueryForm.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// Puts the cursor at (column, row) and reads keys without echo until one of
// `accepted` comes, which it returns. Every other key is ignored; an extended
// key is read whole (its 0 and its scan code), so its scan code is never taken
// for a letter.
uint8_t ReadPromptKey(Machine& m, int column, int row, std::string_view accepted);

}  // namespace kalmir
