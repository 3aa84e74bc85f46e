#include "templates_text/template_import.h"

#include <algorithm>

#include "platform/host/file_lock.h"
#include "platform/host/file_replace.h"

namespace kalmir {

namespace {

// A name that the file appeared with while the import planned against no
// file: the import locks it and plans again, this many times at most.
constexpr int kCreateTries = 3;

// The record bytes for a template. Bytes past its name and phrases are
// written clean (see EncodeTemplateRecord), whatever the record it replaces held.
RecordBytes RecordForTemplate(const TextTemplate& t) {
  TemplateRecord record;
  record.Name.Assign(t.name);
  record.PhraseCount = static_cast<int16_t>(t.phrases.size());
  for (size_t s = 0; s < t.phrases.size() && s < kPhraseSlots; ++s)
    record.Phrases[s].Assign(t.phrases[s]);
  RecordBytes bytes;
  EncodeTemplateRecord(record, bytes);
  return bytes;
}

// Whether a template's name can be a record's name at all; one that cannot
// is already an error of the text, and is not looked up in the file.
bool StorableName(const TextTemplate& t) {
  return !t.name.empty() && t.name.size() <= static_cast<size_t>(kNameCapacity);
}

}  // namespace

ImportPlan PlanImport(const StoredRecords& stored, const TemplateText& text, bool replace,
                      std::string_view file_label) {
  ImportPlan plan;
  plan.errors = text.errors;
  int64_t next_append = static_cast<int64_t>(stored.records.size());
  for (const TextTemplate& t : text.templates) {
    if (!StorableName(t)) continue;
    const int k = FindRecord(stored, t.name);
    if (k < 0) {
      plan.writes.push_back({next_append++, RecordForTemplate(t)});
      ++plan.added;
    } else if (replace) {
      plan.writes.push_back({k, RecordForTemplate(t)});
      ++plan.replaced;
    } else if (plan.errors.size() >= kMaxTextErrors) {
      ++plan.untold_errors;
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

std::vector<uint8_t> FileWithWrites(const StoredRecords& stored,
                                    const std::vector<RecordWrite>& writes) {
  std::vector<uint8_t> file;
  file.reserve((stored.bytes.size() + writes.size()) * kRecordSize + stored.partial.size());
  for (const RecordBytes& b : stored.bytes) file.insert(file.end(), b.begin(), b.end());
  file.insert(file.end(), stored.partial.begin(), stored.partial.end());
  for (const RecordWrite& w : writes) {
    const size_t at = static_cast<size_t>(w.index) * kRecordSize;
    if (file.size() < at + kRecordSize) file.resize(at + kRecordSize);
    std::copy(w.bytes.begin(), w.bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
  }
  return file;
}

ImportOutcome RefusedImport(const ImportPlan& plan, const TemplateText& read) {
  ImportOutcome outcome;
  outcome.status = ImportStatus::kRefused;
  outcome.errors = plan.errors;
  outcome.untold_errors = plan.untold_errors;
  outcome.unread_lines = read.unread_lines;
  return outcome;
}

ImportOutcome ImportTemplateText(const std::string& path, std::string_view text, bool replace,
                                 int lock_wait_ms) {
  ImportOutcome outcome;
  const TemplateText read = ReadTemplateText(text);

  for (int tries = 0; tries < kCreateTries; ++tries) {
    // Held from the reading of the records to the rename of the new file.
    FileLock lock;
    const LockResult locked = lock.LockWithin(path, lock_wait_ms);
    if (locked == LockResult::kBusy) {
      outcome.status = ImportStatus::kInUse;
      return outcome;
    }
    if (locked == LockResult::kFailed) {
      outcome.status = ImportStatus::kCannotOpen;
      outcome.file_result = lock.error();
      return outcome;
    }

    // A missing file is an empty one, made only once the import is sound.
    const bool create = locked == LockResult::kMissing;
    StoredRecords stored;
    if (!create) {
      RemoveLeftoverTemps(path);
      // Opened for writing too, so that a file we may not write is refused
      // as before, though the new file would only be renamed over it.
      RecordFile file(kRecordSize);
      file.OpenExisting(path);
      int result = file.Result();
      if (result == kFileOk) result = ReadStoredRecords(file, stored);
      if (result != kFileOk) {
        outcome.status = ImportStatus::kCannotOpen;
        outcome.file_result = result;
        return outcome;
      }
    }

    const ImportPlan plan = PlanImport(stored, read, replace, path);
    if (!plan.errors.empty()) return RefusedImport(plan, read);

    const int result = ReplaceFileContents(path, FileWithWrites(stored, plan.writes), create);
    if (create && result == kFileExists) continue;  // made meanwhile: lock it and plan again
    if (result != kFileOk) {
      outcome.status =
          result == kWriteFault ? ImportStatus::kWriteFailed : ImportStatus::kCannotOpen;
      outcome.file_result = result;
      return outcome;
    }
    outcome.created = create;
    outcome.added = plan.added;
    outcome.replaced = plan.replaced;
    return outcome;
  }
  outcome.status = ImportStatus::kInUse;
  return outcome;
}

}  // namespace kalmir
