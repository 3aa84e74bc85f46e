// Reading the text screen in tests: characters and attributes of cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/headless_backend.h"

namespace kalmir::test {

inline int CellOffset(int column, int row) {
  return (row - 1) * 160 + (column - 1) * 2;
}

// The characters of `row` from column `first`, `count` cells long.
inline std::string CellText(const CellGrid& cells, int row, int first, int count) {
  std::string s;
  for (int c = first; c < first + count; ++c)
    s.push_back(static_cast<char>(cells[CellOffset(c, row)]));
  return s;
}

inline uint8_t CellAttribute(const CellGrid& cells, int column, int row) {
  return cells[CellOffset(column, row) + 1];
}

// The attributes of columns first..last of `row`.
inline std::vector<int> Attributes(const CellGrid& cells, int row, int first, int last) {
  std::vector<int> a;
  for (int c = first; c <= last; ++c) a.push_back(CellAttribute(cells, c, row));
  return a;
}

// The same attribute over columns first..last.
inline std::vector<int> Same(int attribute, int first, int last) {
  return std::vector<int>(last - first + 1, attribute);
}

// A headless backend that notes the attribute of one cell each time the
// program takes a key, to see what was lit while a field was being read.
class WatchingBackend : public HeadlessBackend {
 public:
  const CellGrid* cells = nullptr;  // the screen to watch; set once the Machine exists
  int column = 1, row = 1;          // the cell to watch
  std::vector<int> seen;            // its attribute at every key taken

  std::optional<InputEvent> PollInput() override {
    std::optional<InputEvent> e = HeadlessBackend::PollInput();
    if (e && cells) seen.push_back(CellAttribute(*cells, column, row));
    return e;
  }
};

}  // namespace kalmir::test
