#include "templates_text/template_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/code_page_437.h"
#include "types/session_template.h"
#include "store/template_record.h"

namespace kalmir {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Decodes one UTF-8 character at `at`, moving past it; nullopt for a byte
// sequence that is not UTF-8 (overlong forms and surrogates included), after
// which `at` has moved past the first byte.
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at++);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + more > s.size()) return std::nullopt;
  for (int i = 0; i < more; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < smallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += more;
  return c;
}

// The code page 437 code of a character in a text: every code but 0 has one,
// the graphic symbols of codes 1 to 31 and 127 included, so that any name or
// phrase a record holds comes back from its text.
std::optional<uint8_t> TextCharToCp437(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<uint8_t>(c);
  for (int code = 1; code < 256; ++code) {
    if (kCp437ToUnicode[code] == c) return static_cast<uint8_t>(code);
  }
  return std::nullopt;
}

std::string CharName(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  std::string shown;
  if (c >= 0x20 && c != 0x7F) {
    shown = "\"";
    AppendUtf8(shown, c);
    shown += "\" ";
  }
  return shown + "(" + hex + ")";
}

// Turns the UTF-8 between the quotes into code page 437; a character that has
// no code is an error at `line`.
std::string ToCp437(std::string_view utf8, int line, std::vector<TextError>& errors) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const auto c = DecodeUtf8(utf8, at);
    if (!c) {
      errors.push_back({line, "the text is not valid UTF-8"});
      continue;
    }
    if (const auto code = TextCharToCp437(*c)) {
      out.push_back(static_cast<char>(*code));
    } else {
      errors.push_back({line, CharName(*c) + " is not a code page 437 character"});
    }
  }
  return out;
}

// The text between the first and the last double quote of `rest`, which must
// start with the first quote and end with the last, or nullopt.
std::optional<std::string_view> Quoted(std::string_view rest) {
  const size_t end = rest.find_last_not_of(" \t");
  if (rest.empty() || rest[0] != '"' || end == 0 || rest[end] != '"') return std::nullopt;
  return rest.substr(1, end - 1);
}

}  // namespace

std::string Cp437ToUtf8Text(std::string_view cp437) {
  std::string out;
  for (const char ch : cp437) {
    const auto code = static_cast<uint8_t>(ch);
    AppendUtf8(out, code >= 0x20 && code <= 0x7E ? char32_t{code} : kCp437ToUnicode[code]);
  }
  return out;
}

std::string QuotedText(std::string_view cp437) {
  std::string shown = "\"";
  for (size_t at = 0; at < cp437.size();) {
    const size_t zero = std::min(cp437.find('\0', at), cp437.size());
    shown += Cp437ToUtf8Text(cp437.substr(at, zero - at));
    if (zero < cp437.size()) shown += "\xe2\x90\x80";  // U+2400, the symbol for null
    at = zero + 1;
  }
  return shown + "\"";
}

std::optional<std::string> Utf8TextToCp437(std::string_view utf8) {
  std::vector<TextError> errors;
  std::string cp437 = ToCp437(utf8, 0, errors);
  if (!errors.empty()) return std::nullopt;
  return cp437;
}

std::string Cp437Refusal(std::string_view utf8) {
  std::vector<TextError> errors;
  ToCp437(utf8, 0, errors);
  return errors.empty() ? std::string() : errors.front().message;
}

bool TextCanHold(std::string_view cp437) {
  return cp437.find('\0') == std::string_view::npos;
}

bool LooksLikeTemplateText(std::string_view head) {
  if (head.starts_with(kUtf8Bom)) head.remove_prefix(kUtf8Bom.size());
  return head.starts_with("kalmir templates ");
}

TemplateText ReadTemplateText(std::string_view text) {
  TemplateText result;
  std::vector<TextError>& errors = result.errors;
  std::map<std::string, int> name_lines;  // each name read, and its line
  TextTemplate* current = nullptr;
  bool told_too_many = false;
  // The phrases under a template line whose name could not be read go here,
  // so that one fault, told on that line, brings no second error on each of
  // them.
  TextTemplate unnamed;
  // Whether a line under the current template could not be read: it was most
  // likely meant as a phrase, so that error is the one to tell, not "no
  // phrase".
  bool unreadable_line = false;

  // A template is finished when the next starts or the text ends.
  const auto finish = [&] {
    if (current != nullptr && current != &unnamed && !unreadable_line && current->phrases.empty()) {
      errors.push_back({current->line, "template " + QuotedText(current->name) +
                                           " has no phrase; it needs 1 to 10"});
    }
  };

  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  int line_number = 0;
  while (!text.empty()) {
    if (errors.size() >= kMaxTextErrors) {
      // Enough to act on: the rest is not read, only its lines counted.
      result.unread_lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                            (text.ends_with('\n') ? 0 : 1);
      break;
    }
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxTextLineBytes) {
      errors.push_back({line_number, "the line has " + std::to_string(line.size()) +
                                         " bytes; at most " + std::to_string(kMaxTextLineBytes) +
                                         " are read"});
      continue;
    }

    if (line_number == 1) {
      if (line != kTemplateTextVersionLine) {
        errors.push_back(
            {1, "the first line must be \"" + std::string(kTemplateTextVersionLine) + "\""});
      }
      continue;
    }
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    std::string_view rest = line.substr(start);

    if (rest.starts_with("template") && rest.size() > 8 && (rest[8] == ' ' || rest[8] == '\t')) {
      finish();
      rest.remove_prefix(8);
      rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
      const auto quoted = Quoted(rest);
      unreadable_line = false;
      told_too_many = false;
      if (!quoted) {
        errors.push_back({line_number, "the name must stand between double quotes"});
        unnamed.phrases.clear();
        current = &unnamed;
        continue;
      }
      TextTemplate t;
      t.line = line_number;
      t.name = ToCp437(*quoted, line_number, errors);
      if (t.name.empty()) {
        errors.push_back({line_number, "a template name may not be empty"});
      } else if (t.name.size() > kNameCapacity) {
        errors.push_back({line_number, "the name has " + std::to_string(t.name.size()) +
                                           " characters; at most 20 fit"});
      }
      const auto [seen, fresh] = name_lines.emplace(t.name, line_number);
      if (!fresh) {
        errors.push_back({line_number, "the name " + QuotedText(t.name) +
                                           " is already used on line " +
                                           std::to_string(seen->second)});
      }
      result.templates.push_back(std::move(t));
      current = &result.templates.back();
      continue;
    }

    const auto quoted = Quoted(rest);
    if (!quoted) {
      errors.push_back(
          {line_number, "expected a template line, a phrase between double quotes or a comment"});
      unreadable_line = true;
      continue;
    }
    if (current == nullptr) {
      errors.push_back({line_number, "a phrase must follow a template line"});
      continue;
    }
    std::string phrase = ToCp437(*quoted, line_number, errors);
    if (phrase.size() > kPhraseCapacity) {
      errors.push_back({line_number, "the phrase has " + std::to_string(phrase.size()) +
                                         " characters; at most 40 fit"});
    }
    if (current->phrases.size() == kPhraseSlots && !told_too_many && current != &unnamed) {
      errors.push_back(
          {line_number, "template " + QuotedText(current->name) + " has more than 10 phrases"});
      told_too_many = true;
    }
    current->phrases.push_back(std::move(phrase));
  }
  // A template cut off by the stop may have phrases that were not read.
  if (result.unread_lines == 0) finish();
  if (line_number == 0)
    errors.push_back({1, "the text is empty; the first line must be \"" +
                             std::string(kTemplateTextVersionLine) + "\""});
  std::stable_sort(errors.begin(), errors.end(),
                   [](const TextError& a, const TextError& b) { return a.line < b.line; });
  // One line can hold many: every undecodable byte is one.
  if (errors.size() > kMaxTextErrors) errors.resize(kMaxTextErrors);
  return result;
}

std::string WriteTemplateText(const std::vector<TextTemplate>& templates) {
  std::string out = std::string(kTemplateTextVersionLine) + "\n";
  for (const TextTemplate& t : templates) {
    out += "\ntemplate \"" + Cp437ToUtf8Text(t.name) + "\"\n";
    for (const std::string& p : t.phrases) out += "  \"" + Cp437ToUtf8Text(p) + "\"\n";
  }
  return out;
}

}  // namespace kalmir
