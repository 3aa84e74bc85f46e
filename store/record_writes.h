// Writing one or more records into a template file as one change that either
// happens whole or not at all: the session's store of a single record and the
// command line's import of many both go through here.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host/record_file.h"
#include "platform/outcome.h"
#include "store/template_record.h"

namespace kalmir {

// One record to put in a file: overwritten in place at record `index`, or
// appended when `index` is at or past the last whole record (over a partial
// record at the end, which is not a record).
struct RecordWrite {
  int64_t index = 0;
  RecordBytes bytes{};
};

// Writes the records in order and forces them to disk. kFailed when a write
// or the flush failed, or the file's length could not be read; the file is
// then put back as it was before, byte for byte as far as the system lets
// it: every overwritten record restored, the appended ones cut off, and a
// partial record that ended the file written back. On success the position
// stands after the last record written; after a failure it is undefined.
Outcome WriteRecords(RecordFile& file, std::span<const RecordWrite> writes);

}  // namespace kalmir
