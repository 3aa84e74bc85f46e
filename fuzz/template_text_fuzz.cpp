// Fuzzes the reader of template texts: any bytes at all. The reader never
// fails to return, reports its errors in line order within the text, and what
// it reads without error is within the record's capacities and writes back to
// a text that reads to the same templates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "types/session_template.h"
#include "store/template_record.h"
#include "templates_text/template_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TemplateText read = ReadTemplateText(text);

  int lines = 1;
  for (const char c : text) lines += c == '\n';
  int last = 0;
  for (const TextError& e : read.errors) {
    Check(e.line >= 1 && e.line <= lines && e.line >= last);
    Check(!e.message.empty());
    last = e.line;
  }
  if (!read.errors.empty()) return 0;

  for (const TextTemplate& t : read.templates) {
    Check(!t.name.empty() && t.name.size() <= kNameCapacity && TextCanHold(t.name));
    Check(!t.phrases.empty() && t.phrases.size() <= kPhraseSlots);
    for (const std::string& p : t.phrases) Check(p.size() <= kPhraseCapacity && TextCanHold(p));
  }
  const TemplateText again = ReadTemplateText(WriteTemplateText(read.templates));
  Check(again.errors.empty());
  Check(again.templates.size() == read.templates.size());
  for (size_t i = 0; i < read.templates.size(); ++i) {
    Check(again.templates[i].name == read.templates[i].name);
    Check(again.templates[i].phrases == read.templates[i].phrases);
  }
  return 0;
}
