/*
 * Maps system errors to the file result codes, and keeps fixed-size records in a file read and
 * written by position through pread and pwrite, so the descriptor's own offset is never used.
 * Every open goes through OpenRegular, which refuses anything but a regular file. Each failure
 * goes through Fail, which keeps only the first code until Result reads and clears it, so a run of
 * calls can be checked once at its end. position_ counts records from 0; a byte offset is the
 * position times the record size.
 */
#include "platform/host/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kalmir {

int ResultCodeForErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENAMETOOLONG:
      return kNameTooLong;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
      return kWriteFault;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EEXIST:
      return kFileExists;
    // Any error not listed here, such as a permission refusal or a read-only file system, reads as
    // access denied.
    default:
      return kAccessDenied;
  }
}

namespace {

// open(2) with the flags, refusing anything but a regular file (a directory
// opens read-only on Linux, a fifo would block).
int OpenRegular(const std::string& path, int flags, int* err) {
  // O_NONBLOCK keeps the open of a fifo from waiting for its other end; it is cleared again once
  // the file is known to be regular.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *err = EISDIR;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// pread(2) and pwrite(2) until all `n` bytes are moved or the file gives no
// more; returns the bytes moved.
size_t PreadAll(int fd, uint8_t* data, size_t n, off_t offset) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, data + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

size_t PwriteAll(int fd, const uint8_t* data, size_t n, off_t offset) {
  size_t put = 0;
  while (put < n) {
    const ssize_t r = ::pwrite(fd, data + put, n - put, offset + static_cast<off_t>(put));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    put += static_cast<size_t>(r);
  }
  return put;
}

}  // namespace

RecordFile::RecordFile(size_t record_size) : record_size_(record_size) {}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::Fail(int code) {
  // Only the first failure is kept, until Result clears it.
  if (result_ == kFileOk) result_ = code;
}

int RecordFile::Result() {
  const int r = result_;
  result_ = kFileOk;
  return r;
}

void RecordFile::Open(const std::string& path, int flags) {
  // Closing first resets the position to 0; a failed open leaves the file closed.
  Close();
  int err = 0;
  fd_ = OpenRegular(path, flags, &err);
  if (fd_ < 0) Fail(ResultCodeForErrno(err));
}

void RecordFile::OpenExisting(const std::string& path) {
  Open(path, O_RDWR);
}

void RecordFile::Create(const std::string& path) {
  Open(path, O_RDWR | O_CREAT | O_TRUNC);
}

void RecordFile::CreateNew(const std::string& path) {
  Open(path, O_RDWR | O_CREAT | O_EXCL);
}

void RecordFile::OpenReadOnly(const std::string& path) {
  Open(path, O_RDONLY);
}

int64_t RecordFile::RecordCount() {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    Fail(kReadPastEnd);
    return 0;
  }
  // Trailing bytes of a partial record are not counted: 250 bytes of 100-byte records give 2.
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size_);
}

bool RecordFile::Eof() {
  return position_ >= RecordCount();
}

void RecordFile::Read(std::span<uint8_t> record) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  std::vector<uint8_t> buffer(record_size_);
  const off_t offset = static_cast<off_t>(position_ * static_cast<int64_t>(record_size_));
  const size_t got = PreadAll(fd_, buffer.data(), record_size_, offset);
  // What was read is delivered; the rest of the caller's buffer stays as it was.
  for (size_t i = 0; i < got && i < record.size(); ++i) record[i] = buffer[i];
  // A short read does not advance the position, so the same record can be read again once it is
  // whole.
  if (got < record_size_) return Fail(kReadPastEnd);
  ++position_;
}

void RecordFile::Write(std::span<const uint8_t> record) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  // A longer span is accepted; only its first record_size bytes are written.
  if (record.size() < record_size_) return Fail(kWriteFault);
  const off_t offset = static_cast<off_t>(position_ * static_cast<int64_t>(record_size_));
  if (PwriteAll(fd_, record.data(), record_size_, offset) < record_size_) return Fail(kWriteFault);
  ++position_;
}

void RecordFile::Seek(int64_t n) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (n < 0) return Fail(kReadPastEnd);
  // A position past the end is accepted; a Read from there fails.
  position_ = n;
}

void RecordFile::Truncate(int64_t n, std::span<const uint8_t> tail) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  const off_t end = static_cast<off_t>(n * static_cast<int64_t>(record_size_));
  if (n < 0 || ::ftruncate(fd_, end) != 0) return Fail(kWriteFault);
  // With n = 2, 100-byte records and a 30-byte tail, the file is cut to 200 bytes and the tail
  // written back at 200, so it ends at 230; the position is left as it was.
  if (PwriteAll(fd_, tail.data(), tail.size(), end) < tail.size()) Fail(kWriteFault);
}

std::vector<uint8_t> RecordFile::ReadTail() {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return {};
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    Fail(kReadPastEnd);
    return {};
  }
  // The start of the partial record: a 230-byte file of 100-byte records gives 200, so 30 bytes
  // are read.
  const off_t start = st.st_size - st.st_size % static_cast<off_t>(record_size_);
  std::vector<uint8_t> tail(static_cast<size_t>(st.st_size - start));
  const size_t got = PreadAll(fd_, tail.data(), tail.size(), start);
  if (got < tail.size()) {
    Fail(kReadPastEnd);
    tail.resize(got);
  }
  return tail;
}

void RecordFile::Flush() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (::fsync(fd_) != 0) Fail(kWriteFault);
}

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

}  // namespace kalmir
