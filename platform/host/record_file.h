// Files of fixed-size records on disk, with a result code per operation.
//
// A failed operation does not stop the program: it leaves a nonzero result
// code that stays until Result() reads (and clears) it. The record count is
// the number of whole records in the file; bytes of a partial record at the
// end are not a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kalmir {

// Result codes.
inline constexpr int kFileOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kFileExists = 80;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kWriteFault = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNameTooLong = 206;  // a file name, or one of its folders' names, too long

// The result code for a system error number (errno).
int ResultCodeForErrno(int err);

class RecordFile {
 public:
  explicit RecordFile(size_t record_size);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing file for reading and writing at record 0.
  void OpenExisting(const std::string& path);
  // Creates the file, cutting an existing one to length 0, and opens it.
  void Create(const std::string& path);
  // Creates the file only if no file of that name exists, and opens it.
  void CreateNew(const std::string& path);
  // Opens an existing file for reading only at record 0: a file that may be
  // looked at but not changed (read-only, or on read-only media) still reads.
  void OpenReadOnly(const std::string& path);

  // Reads the next record into `record` (record_size bytes). When no whole
  // record is left, fails and leaves the part of `record` not read unchanged.
  void Read(std::span<uint8_t> record);
  // Writes a record at the current position; fewer bytes written is a failure.
  void Write(std::span<const uint8_t> record);
  // Moves to record n (from 0).
  void Seek(int64_t n);
  // Cuts the file to n whole records, followed by `tail`: the bytes of a
  // partial record that ended the file, put back (none by default).
  void Truncate(int64_t n, std::span<const uint8_t> tail = {});
  // The bytes after the last whole record: a partial record the file ends
  // with, or none.
  std::vector<uint8_t> ReadTail();
  // Forces what was written to disk.
  void Flush();
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int64_t Position() const { return position_; }
  int64_t RecordCount();
  bool Eof();

  // The code of the last failure, 0 if none; reading it clears it.
  int Result();

 private:
  void Open(const std::string& path, int flags);
  void Fail(int code);

  size_t record_size_;
  int fd_ = -1;
  int64_t position_ = 0;
  int result_ = kFileOk;
};

}  // namespace kalmir
