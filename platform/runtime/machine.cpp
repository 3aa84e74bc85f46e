#include "platform/runtime/machine.h"

#include <algorithm>

namespace kalmir {

Machine::Machine(Backend& b) : backend(b) {
  // The start-up screen is blank in light grey on black, so the attribute
  // under the cursor, and thus the TextAttribute, is 7.
  for (int i = 0; i < kCellGridBytes; i += 2) {
    text.cells[i] = ' ';
    text.cells[i + 1] = 7;
  }
}

uint64_t ScheduleNow(Machine& m) {
  Schedule& s = m.schedule;
  const uint64_t now = m.backend.MonotonicMicros();
  if (!s.running) {
    s.at = now;
    s.running = true;
  } else if (now > s.at + m.backend.ScheduleSlackMicros()) {
    m.backend.ScheduleMoved(s.at, now);
    s.at = now;
  }
  return s.at;
}

void Present(Machine& m) {
  if (m.graphics.open) {
    if (m.graphics.dirty) {
      m.graphics.dirty = false;
      m.backend.ShowPixels(m.graphics.surface, ScheduleNow(m));
      // The backend has taken what changed; drawing marks afresh from here.
      std::fill(m.graphics.surface.touched.begin(), m.graphics.surface.touched.end(), 0);
    }
  } else if (m.text.dirty) {
    m.text.dirty = false;
    m.backend.ShowText(m.text.cells, m.text.column, m.text.row);
  }
}

void OpenSurface(Machine& m) {
  OpenGraphics(m.graphics, m.backend.DetectAdapter());
  if (m.graphics.open) Present(m);
}

void CloseSurface(Machine& m) {
  const bool was_open = m.graphics.open;
  CloseGraphics(m.graphics);
  if (!was_open) return;
  // The text screen was kept as it was; showing it again restores it.
  m.text.dirty = true;
  Present(m);
}

void PumpInput(Machine& m) {
  while (auto event = m.backend.PollInput()) {
    switch (event->kind) {
      case InputEvent::Kind::kQuit:
        throw EarlyExit{255};
      case InputEvent::Kind::kBreak:
        m.keys.break_pending = true;
        break;
      case InputEvent::Kind::kKey:
        m.keys.bytes.push_back(event->code);
        if (event->code == 0) m.keys.bytes.push_back(event->scan);
        break;
    }
  }
}

}  // namespace kalmir
