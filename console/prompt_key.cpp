#include "console/prompt_key.h"

#include "platform/runtime/console.h"

namespace kalmir {

uint8_t ReadPromptKey(Machine& m, int column, int row, std::string_view accepted) {
  for (;;) {
    GotoXY(m, column, row);
    const uint8_t key = ReadKey(m);
    if (key == 0) {
      ReadKey(m);  // the scan code of an extended key: never an answer
      continue;
    }
    if (accepted.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

}  // namespace kalmir
