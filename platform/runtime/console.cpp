#include "platform/runtime/console.h"

#include <algorithm>
#include <cstring>

#include "platform/keys.h"

namespace kalmir {

namespace {

uint8_t* CellAt(Machine& m, int column, int row) {
  return &m.text.cells[(row - 1) * kTextColumns * 2 + (column - 1) * 2];
}

void ScrollUp(Machine& m) {
  constexpr int kRowBytes = kTextColumns * 2;
  std::memmove(m.text.cells.data(), m.text.cells.data() + kRowBytes, kCellGridBytes - kRowBytes);
  for (int c = 1; c <= kTextColumns; ++c) {
    uint8_t* cell = CellAt(m, c, kTextRows);
    cell[0] = ' ';
    cell[1] = m.text.attribute;
  }
}

void LineFeed(Machine& m) {
  if (m.text.row == kTextRows) {
    ScrollUp(m);
  } else {
    ++m.text.row;
  }
}

// Writes one byte at the cursor without looking for Ctrl-Break.
void PutByte(Machine& m, uint8_t ch) {
  m.text.dirty = true;
  switch (ch) {
    case 7:  // bell: the console does not sound it
      return;
    case 8:
      if (m.text.column > 1) --m.text.column;
      return;
    case 10:
      LineFeed(m);
      return;
    case 13:
      m.text.column = 1;
      return;
    default:
      break;
  }
  uint8_t* cell = CellAt(m, m.text.column, m.text.row);
  cell[0] = ch;
  cell[1] = m.text.attribute;
  if (++m.text.column > kTextColumns) {
    m.text.column = 1;
    LineFeed(m);
  }
}

void PutBytes(Machine& m, std::string_view text) {
  for (char ch : text) PutByte(m, static_cast<uint8_t>(ch));
}

// Takes back the last echoed character of a line being read: the cursor steps
// back, across a wrapped row end if need be, and the cell is blanked.
void Unecho(Machine& m) {
  if (m.text.column > 1) {
    --m.text.column;
  } else if (m.text.row > 1) {
    m.text.column = kTextColumns;
    --m.text.row;
  }
  uint8_t* cell = CellAt(m, m.text.column, m.text.row);
  cell[0] = ' ';
  cell[1] = m.text.attribute;
  m.text.dirty = true;
}

}  // namespace

void BreakCheck(Machine& m) {
  PumpInput(m);
  if (!m.break_check || !m.keys.break_pending) return;
  m.keys.break_pending = false;
  PutBytes(m, "^C\r\n");
  Present(m);
  throw EarlyExit{255};
}

void GotoXY(Machine& m, int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  m.text.column = column;
  m.text.row = row;
  m.text.dirty = true;
}

int WhereX(const Machine& m) {
  return m.text.column;
}
int WhereY(const Machine& m) {
  return m.text.row;
}

void Write(Machine& m, std::string_view text) {
  BreakCheck(m);
  PutBytes(m, text);
}

void WriteLine(Machine& m, std::string_view text) {
  BreakCheck(m);
  PutBytes(m, text);
  PutBytes(m, "\r\n");
}

void ClearScreen(Machine& m) {
  for (int i = 0; i < kCellGridBytes; i += 2) {
    m.text.cells[i] = ' ';
    m.text.cells[i + 1] = m.text.attribute;
  }
  m.text.column = 1;
  m.text.row = 1;
  m.text.dirty = true;
}

uint8_t ReadKey(Machine& m) {
  for (;;) {
    BreakCheck(m);
    if (!m.keys.bytes.empty()) {
      const uint8_t key = m.keys.bytes.front();
      m.keys.bytes.pop_front();
      return key;
    }
    Present(m);
    m.backend.WaitForInput();
    // Whatever comes after a key comes when the key did: the schedule starts
    // again from the clock, not from the last wait before the key.
    m.schedule.running = false;
  }
}

bool KeyPressed(Machine& m) {
  PumpInput(m);
  Present(m);
  return !m.keys.bytes.empty() || m.keys.break_pending;
}

std::string ReadLine(Machine& m) {
  std::string line;
  const std::string& previous = m.line_input.previous;
  auto append = [&](uint8_t ch) {
    if (line.size() >= kMaxLineInput) return false;
    line.push_back(static_cast<char>(ch));
    Write(m, std::string_view(&line.back(), 1));
    return true;
  };
  for (;;) {
    const uint8_t key = ReadKey(m);
    switch (key) {
      case 0:  // an extended key: its scan code follows, and both are ignored
        ReadKey(m);
        break;
      case kKeyEnter:
        Write(m, "\r\n");
        m.line_input.previous = line;
        return line;
      case kKeyBackspace:
      case kKeyCtrlS:
        if (!line.empty()) {
          line.pop_back();
          Unecho(m);
        }
        break;
      case kKeyEsc:
      case kKeyCtrlA:
        while (!line.empty()) {
          line.pop_back();
          Unecho(m);
        }
        break;
      case kKeyCtrlD:
        if (line.size() < previous.size()) append(static_cast<uint8_t>(previous[line.size()]));
        break;
      case kKeyCtrlF:
        while (line.size() < previous.size() &&
               append(static_cast<uint8_t>(previous[line.size()]))) {
        }
        break;
      default:
        // Ctrl-Z and every other control key are ignored.
        if (key >= 32) append(key);
        break;
    }
  }
}

CellGrid& VideoBuffer(Machine& m) {
  // The caller writes cells directly: the screen must be shown again.
  m.text.dirty = true;
  return m.text.cells;
}

}  // namespace kalmir
