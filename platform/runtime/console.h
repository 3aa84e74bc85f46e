// The text console: cursor, writes with wrap and scroll, line input, single
// keys and key polling over the 80x25 cell grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

inline constexpr int kMaxLineInput = 126;  // characters a line read can hold

// Puts the cursor at (column 1..80, row 1..25); values outside are ignored.
void GotoXY(Machine& m, int column, int row);
int WhereX(const Machine& m);
int WhereY(const Machine& m);

// Writes text at the cursor in the TextAttribute; wraps after column 80 and
// scrolls the screen up past row 25. Control characters 7, 8, 10 and 13 act
// as bell, backspace, line feed and carriage return.
void Write(Machine& m, std::string_view text);
// Write, then a line end (cursor to column 1 of the next row).
void WriteLine(Machine& m, std::string_view text = {});

// Blanks the screen in the TextAttribute; cursor to column 1, row 1.
void ClearScreen(Machine& m);

// Reads a line, echoed at the cursor, ended by Enter (echoed as a line end).
// Holds at most 126 characters; see console.cpp for the editing keys.
std::string ReadLine(Machine& m);

// Reads one key without echo, waiting for it. An extended key gives 0 and, on
// the next read, its scan code.
uint8_t ReadKey(Machine& m);

// Whether a key is waiting, without taking it. A pending Ctrl-Break counts as
// a waiting key.
bool KeyPressed(Machine& m);

// The text buffer itself, for direct writes of cells and attributes.
CellGrid& VideoBuffer(Machine& m);

// The console's Ctrl-Break check, made at every write and key read: a pending
// Ctrl-Break, while the machine's break_check is on, writes "^C" and a line
// end, then leaves the program with exit code 255.
void BreakCheck(Machine& m);

}  // namespace kalmir
