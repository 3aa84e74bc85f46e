#include "console/form_fields.h"

#include "platform/runtime/console.h"
#include "platform/runtime/speaker.h"

namespace kalmir {

namespace {

constexpr uint8_t kNormal = 7;
constexpr uint8_t kHighlighted = 15;

constexpr int kMessageRow = 9;
constexpr int kMessageColumn = 3;
constexpr int kMessageBlank = 69;       // columns 3..71
constexpr int kMessageNormalUpTo = 76;  // ClearMessageLine resets attributes this far

constexpr int kFileNameRow = 6;
constexpr int kFileNameColumn = 32;
constexpr int kFileNameLastColumn = 77;  // the cell left of the box's right border
constexpr int kFileNameLabelLast = 30;   // "Session Template File Name :" is 3..30
constexpr int kMinFileName = 2;

constexpr int kRecordNameRow = 7;
constexpr int kRecordNameColumn = 34;
constexpr int kRecordNameCells = 20;      // columns 34..53, the capacity of a stored name
constexpr int kRecordNameLabelLast = 32;  // "Session Template Record Name :" is 3..32

}  // namespace

void Beep(Machine& m, int16_t hz) {
  StartTone(m, static_cast<uint16_t>(hz));
  Delay(m, 50);
  StopTone(m);
}

void HighlightSpan(Machine& m, int16_t first, int16_t row, int16_t last, bool on) {
  const uint8_t attribute = on ? kHighlighted : kNormal;
  CellGrid& cells = VideoBuffer(m);
  for (int c = first; c <= last; ++c) {
    // A column past either end of a row lands in the neighbouring row, as the
    // offset arithmetic of the text buffer gives; nothing outside the buffer
    // is touched.
    const long offset = (static_cast<long>(row) - 1) * 2 * kTextColumns + (c - 1) * 2 + 1;
    if (offset >= 0 && offset < kCellGridBytes) cells[offset] = attribute;
  }
  m.text.dirty = true;
}

void ClearMessageLine(Machine& m) {
  GotoXY(m, kMessageColumn, kMessageRow);
  HighlightSpan(m, kMessageColumn, kMessageRow, kMessageNormalUpTo, false);
  Write(m, std::string(kMessageBlank, ' '));
}

void ShowMessage(Machine& m, std::string_view text, int16_t last) {
  ClearMessageLine(m);
  GotoXY(m, kMessageColumn, kMessageRow);
  Write(m, text);
  HighlightSpan(m, kMessageColumn, kMessageRow, last, true);
}

void FileNameField(Machine& m, std::string& name) {
  do {
    // Only the field's own cells are blanked, so the box's border and the
    // record-name label below stay on the form.
    GotoXY(m, kFileNameColumn, kFileNameRow);
    Write(m, std::string(kFileNameLastColumn - kFileNameColumn + 1, ' '));
    name.clear();
    Beep(m, 2000);
    GotoXY(m, kFileNameColumn, kFileNameRow);
    HighlightSpan(m, 3, kFileNameRow, kFileNameLabelLast, true);
    name = ReadLine(m);
    HighlightSpan(m, 3, kFileNameRow, kFileNameLabelLast, false);
  } while (name.size() < kMinFileName);
}

void RecordNameField(Machine& m, std::string& name) {
  do {
    GotoXY(m, kRecordNameColumn, kRecordNameRow);
    Write(m, std::string(kRecordNameCells, ' '));
    Beep(m, 2500);
    HighlightSpan(m, 3, kRecordNameRow, kRecordNameLabelLast, true);
    GotoXY(m, kRecordNameColumn, kRecordNameRow);
    name = ReadLine(m);
    // The screen keeps all that was typed; the name is what a record can hold.
    if (name.size() > kRecordNameCells) name.resize(kRecordNameCells);
  } while (name.empty());
  HighlightSpan(m, 3, kRecordNameRow, kRecordNameLabelLast, false);
}

}  // namespace kalmir
