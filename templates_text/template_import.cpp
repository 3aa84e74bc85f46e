#include "templates_text/template_import.h"

#include <algorithm>
#include <cstdio>

namespace kalmir {

namespace {

// What an import would write.
struct ImportPlan {
  std::vector<RecordWrite> writes;  // replacements in place, then appends in text order
  std::vector<TextError> errors;    // every one, in line order; nothing is written if any
  int added = 0;
  int replaced = 0;
};

// The record bytes for a template: `base`'s bytes, with the name, count and
// phrases set and every byte past them kept as `base` holds it.
RecordBytes RecordForTemplate(TemplateRecord base, const TextTemplate& t) {
  base.Name.Assign(t.name);
  base.PhraseCount = static_cast<int16_t>(t.phrases.size());
  for (size_t s = 0; s < t.phrases.size() && s < kPhraseSlots; ++s)
    base.Phrases[s].Assign(t.phrases[s]);
  RecordBytes bytes;
  EncodeTemplateRecord(base, bytes);
  return bytes;
}

// Plans adding `text`'s templates to a file holding `stored`, called
// `file_label` in messages. A name the file holds is an error at its
// template's line unless `replace`; then the first record of that name is
// rewritten in place, its spare bytes kept. New records go after the last
// whole record.
ImportPlan PlanImport(const StoredRecords& stored, const TemplateText& text, bool replace,
                      std::string_view file_label) {
  ImportPlan plan;
  plan.errors = text.errors;
  int64_t next_append = static_cast<int64_t>(stored.records.size());
  for (const TextTemplate& t : text.templates) {
    const int k = FindRecord(stored, t.name);
    if (k < 0) {
      // A new record as the phrase editor leaves one: spaces past each phrase.
      TemplateRecord fresh;
      for (PhraseSlot& slot : fresh.Phrases) slot.chars.fill(' ');
      plan.writes.push_back({next_append++, RecordForTemplate(fresh, t)});
      ++plan.added;
    } else if (replace) {
      plan.writes.push_back({k, RecordForTemplate(stored.records[k], t)});
      ++plan.replaced;
    } else {
      plan.errors.push_back({t.line, "the name " + QuotedText(t.name) + " is already in " +
                                         std::string(file_label) + " (record " +
                                         std::to_string(k + 1) + "); --replace rewrites it"});
    }
  }
  std::stable_sort(plan.errors.begin(), plan.errors.end(),
                   [](const TextError& a, const TextError& b) { return a.line < b.line; });
  return plan;
}

}  // namespace

ImportOutcome ImportTemplateText(const std::string& path, std::string_view text, bool replace) {
  ImportOutcome outcome;
  const TemplateText read = ReadTemplateText(text);

  RecordFile file(kRecordSize);
  StoredRecords stored;
  file.OpenExisting(path);
  int result = file.Result();
  // A missing file is an empty one, made only once the import is sound.
  const bool create = result == kFileNotFound;
  if (result == kFileOk) result = ReadStoredRecords(file, stored);
  if (result != kFileOk && !create) {
    outcome.status = ImportStatus::kCannotOpen;
    outcome.file_result = result;
    return outcome;
  }

  const ImportPlan plan = PlanImport(stored, read, replace, path);
  if (!plan.errors.empty()) {
    outcome.status = ImportStatus::kRefused;
    outcome.errors = plan.errors;
    return outcome;
  }

  if (create) {
    file.CreateNew(path);
    if (const int r = file.Result(); r != kFileOk) {
      outcome.status = ImportStatus::kCannotOpen;
      outcome.file_result = r;
      return outcome;
    }
  }
  if (WriteRecords(file, plan.writes)) {
    outcome.status = ImportStatus::kWriteFailed;
    file.Close();
    // A file this import made is taken away again: nothing is left behind.
    if (create) std::remove(path.c_str());
    return outcome;
  }
  outcome.created = create;
  outcome.added = plan.added;
  outcome.replaced = plan.replaced;
  return outcome;
}

}  // namespace kalmir
