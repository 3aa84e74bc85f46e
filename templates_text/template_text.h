// Template files as text: a form a person can read and edit in any editor,
// beside the 433-byte records, and exactly convertible to and from them.
//
//   kalmir templates 1
//   # A comment. Blank lines and comments may stand anywhere after line 1.
//   template "Calm"
//     "Relax now"
//     "  spaces at the edges are kept  "
//     ""
//
// Line 1 is the version line, exactly as above. Each template starts with a
// `template` line holding its name between double quotes; one phrase line
// follows for each phrase, its text between double quotes. The text is
// everything between the first and the last double quote of the line, so a
// quote inside it needs no escape and spaces at its edges survive an editor
// that trims lines. Indentation is free. The file is UTF-8; every character
// must be one that code page 437 has, since names and phrases are stored as
// code page 437 bytes. A name has 1 to 20 characters, a phrase 0 to 40, and a
// template 1 to 10 phrases; names are unique, compared byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalmir {

// One template in the form the records hold it: code page 437 bytes.
struct TextTemplate {
  std::string name;
  std::vector<std::string> phrases;
  int line = 0;  // the line of its `template` line, when read from text
};

// A finding of the reader, at a line counted from 1.
struct TextError {
  int line = 0;
  std::string message;
};

struct TemplateText {
  std::vector<TextTemplate> templates;
  // In line order, at most kMaxTextErrors; empty when the text is sound.
  std::vector<TextError> errors;
  int unread_lines = 0;  // after the line of the last error, when reading stopped there
};

inline constexpr std::string_view kTemplateTextVersionLine = "kalmir templates 1";

// Bounds on what a text may hold, so that any input is read in bounded time
// and memory and tells a bounded number of errors.
inline constexpr size_t kMaxTemplateTextBytes = 64 * 1024 * 1024;  // a whole text to import
inline constexpr size_t kMaxTextLineBytes = 4096;                  // one line
// The reader stops at the line where this many errors are reached.
inline constexpr size_t kMaxTextErrors = 20;

// Whether the first bytes of a file are those of a template text (of this or
// any version), which no template file begins with: a record's first byte is
// its name's length, at most 20.
bool LooksLikeTemplateText(std::string_view head);

// Reads a template text. Every error is reported, each with its line, up to
// kMaxTextErrors: the reader stops there and counts the lines it left. A
// line longer than kMaxTextLineBytes is an error and is not read.
TemplateText ReadTemplateText(std::string_view text);

// Writes templates as text, each name and phrase from code page 437 to UTF-8.
// Code 0, the one byte that has no character in text, must not occur: the
// caller checks with TextCanHold.
std::string WriteTemplateText(const std::vector<TextTemplate>& templates);

// Code page 437 bytes as the characters the screen shows, in UTF-8: codes 32
// to 126 as ASCII, every other code, the symbols of 1 to 31 and 127
// included, as its glyph's character.
std::string Cp437ToUtf8Text(std::string_view cp437);

// A name or phrase as a person reads it: Cp437ToUtf8Text between double
// quotes, so that spaces at its edges show. Code 0, which a damaged record
// may hold, is shown as the symbol for it: the raw byte would reach the
// terminal.
std::string QuotedText(std::string_view cp437);

// UTF-8 (a name typed in a terminal) as code page 437 bytes, each character
// as the text reader takes it; nullopt when the text is not UTF-8 or holds a
// character that code page 437 lacks.
std::optional<std::string> Utf8TextToCp437(std::string_view utf8);

// Why Utf8TextToCp437 refuses `utf8`, in the words the text reader uses (the
// first character code page 437 lacks, named with its code point); empty when
// it does not.
std::string Cp437Refusal(std::string_view utf8);

// Whether a name or phrase can be written as text: it holds no code 0.
bool TextCanHold(std::string_view cp437);

}  // namespace kalmir
