// Fuzzes the reader of template texts, and the import planned from what it
// reads: any bytes at all. The reader never fails to return, reports at most
// its bound of errors in line order within the text, and what it reads
// without error is within the record's capacities and writes back to a text
// that reads to the same templates. The plan against a small file refuses
// whatever the reader refused, writes each template exactly once as a clean
// record, and never touches a record it does not replace.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "types/session_template.h"
#include "store/template_record.h"
#include "templates_text/template_import.h"
#include "templates_text/template_text.h"

namespace {

using namespace kalmir;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A file of three records: two names a text may well hold, and a damaged one.
StoredRecords SmallFile() {
  StoredRecords stored;
  const char* names[] = {"A", "Calm", "\x01"};
  for (const char* name : names) {
    TemplateRecord r;
    r.Name.Assign(name);
    r.PhraseCount = 1;
    r.Phrases[0].Assign("p");
    RecordBytes bytes;
    EncodeTemplateRecord(r, bytes);
    AddStoredRecord(stored, bytes);
  }
  stored.partial = {1, 2, 3};
  return stored;
}

void CheckPlan(const TemplateText& read, bool replace) {
  const StoredRecords stored = SmallFile();
  const ImportPlan plan = PlanImport(stored, read, replace, "f");
  Check(plan.errors.size() <= kMaxTextErrors);
  for (size_t i = 1; i < plan.errors.size(); ++i)
    Check(plan.errors[i - 1].line <= plan.errors[i].line);
  if (!read.errors.empty()) Check(!plan.errors.empty());
  if (!plan.errors.empty()) return;

  Check(plan.writes.size() == read.templates.size());
  Check(static_cast<size_t>(plan.added + plan.replaced) == read.templates.size());
  Check(replace || plan.replaced == 0);
  int64_t next_append = static_cast<int64_t>(stored.records.size());
  for (size_t i = 0; i < plan.writes.size(); ++i) {
    const RecordWrite& w = plan.writes[i];
    const TextTemplate& t = read.templates[i];
    if (w.index >= static_cast<int64_t>(stored.records.size())) {
      Check(w.index == next_append++);
    } else {
      Check(stored.records[static_cast<size_t>(w.index)].Name.Equals(t.name));
    }
    // The record holds the template and nothing else.
    const TemplateRecord r = DecodeTemplateRecord(w.bytes);
    Check(r.Name.text() == t.name);
    Check(r.PhraseCount == static_cast<int16_t>(t.phrases.size()));
    for (size_t s = 0; s < t.phrases.size(); ++s) Check(r.Phrases[s].text() == t.phrases[s]);
    RecordBytes again;
    EncodeTemplateRecord(r, again);
    Check(again == w.bytes);
  }

  const std::vector<uint8_t> file = FileWithWrites(stored, plan.writes);
  const size_t whole = stored.records.size() + static_cast<size_t>(plan.added);
  Check(file.size() ==
        (plan.added > 0 ? whole * kRecordSize : whole * kRecordSize + stored.partial.size()));
  for (size_t k = 0; k < stored.records.size(); ++k) {
    const bool rewritten = std::any_of(plan.writes.begin(), plan.writes.end(),
                                       [&](const RecordWrite& w) { return w.index == int64_t(k); });
    if (!rewritten)
      Check(std::equal(stored.bytes[k].begin(), stored.bytes[k].end(),
                       file.begin() + static_cast<ptrdiff_t>(k * kRecordSize)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TemplateText read = ReadTemplateText(text);

  int lines = 1;
  for (const char c : text) lines += c == '\n';
  Check(read.errors.size() <= kMaxTextErrors);
  Check(read.unread_lines == 0 || read.errors.size() == kMaxTextErrors);
  int last = 0;
  for (const TextError& e : read.errors) {
    Check(e.line >= 1 && e.line <= lines && e.line >= last);
    Check(!e.message.empty());
    last = e.line;
  }
  // Both readings of a text against a file: adding only, and replacing.
  CheckPlan(read, false);
  CheckPlan(read, true);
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
