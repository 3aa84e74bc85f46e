#include "store/record_writes.h"

#include <vector>

namespace kalmir {

Outcome WriteRecords(RecordFile& file, std::span<const RecordWrite> writes) {
  const int64_t records_before = file.RecordCount();
  if (file.Result() != kFileOk)
    return Outcome::kFailed;  // nothing written: no length to go back to
  const std::vector<uint8_t> tail = file.ReadTail();
  if (file.Result() != kFileOk) return Outcome::kFailed;

  // What each overwritten record held, so that a failure can put it back
  // instead of leaving a mix of old and new.
  struct Saved {
    int64_t index;
    RecordBytes bytes;
  };
  std::vector<Saved> saved;
  bool failed = false;
  for (const RecordWrite& w : writes) {
    if (w.index < records_before) {
      Saved old{w.index, {}};
      file.Seek(w.index);
      file.Read(old.bytes);
      if (file.Result() != kFileOk) {
        failed = true;
        break;
      }
      saved.push_back(old);
    }
    file.Seek(w.index);
    file.Write(w.bytes);
    if (file.Result() != kFileOk) {
      failed = true;
      break;
    }
  }
  if (!failed) {
    file.Flush();
    failed = file.Result() != kFileOk;
  }
  if (!failed) return Outcome::kDone;

  // Newest first, so that a record written twice ends with its oldest bytes.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    file.Seek(it->index);
    file.Write(it->bytes);
    file.Result();
  }
  file.Truncate(records_before, tail);
  file.Result();
  file.Flush();
  file.Result();
  return Outcome::kFailed;
}

}  // namespace kalmir
