/*
 * Reads and writes fixed-size records of a regular file by record index, at byte offset position
 * times record size, through pread and pwrite. No call throws or returns an error: the first
 * failure since the last Result() is kept and later ones are dropped until Result() reads and
 * clears it. Every open first closes any file held and resets the position to 0. Bytes after the
 * last whole record form a tail that RecordCount skips, ReadTail returns and Truncate rewrites.
 */
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kalmir {

namespace {

// Any errno not listed, the EISDIR that OpenRegular sets included, becomes kAccessDenied.
int CodeForErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EEXIST:
      return kFileExists;
    default:
      return kAccessDenied;
  }
}

// open(2) with the flags, refusing anything but a regular file (a directory
// opens read-only on Linux, a fifo would block).
int OpenRegular(const std::string& path, int flags, int* err) {
  // O_NONBLOCK keeps the open itself from waiting on a fifo; it is cleared below once the file is
  // known to be regular.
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

}  // namespace

RecordFile::RecordFile(size_t record_size) : record_size_(record_size) {}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Only the first failure is kept, so the code a caller sees names the earliest step that went
// wrong.
void RecordFile::Fail(int code) {
  if (result_ == kFileOk) result_ = code;
}

int RecordFile::Result() {
  const int r = result_;
  result_ = kFileOk;
  return r;
}

void RecordFile::OpenExisting(const std::string& path) {
  Close();
  int err = 0;
  // On failure fd_ stays negative, and later calls fail with kFileNotOpen until an open succeeds.
  fd_ = OpenRegular(path, O_RDWR, &err);
  if (fd_ < 0) Fail(CodeForErrno(err));
  position_ = 0;
}

void RecordFile::Create(const std::string& path) {
  Close();
  int err = 0;
  fd_ = OpenRegular(path, O_RDWR | O_CREAT | O_TRUNC, &err);
  if (fd_ < 0) Fail(CodeForErrno(err));
  position_ = 0;
}

void RecordFile::CreateNew(const std::string& path) {
  Close();
  int err = 0;
  fd_ = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, &err);
  if (fd_ < 0) Fail(CodeForErrno(err));
  position_ = 0;
}

void RecordFile::OpenReadOnly(const std::string& path) {
  Close();
  int err = 0;
  fd_ = OpenRegular(path, O_RDONLY, &err);
  if (fd_ < 0) Fail(CodeForErrno(err));
  position_ = 0;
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
  // Integer division leaves out a partial last record.
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size_);
}

bool RecordFile::Eof() { return position_ >= RecordCount(); }

void RecordFile::Read(std::span<uint8_t> record) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  std::vector<uint8_t> buffer(record_size_);
  size_t got = 0;
  // Position counts records: with 10-byte records, position 3 reads bytes 30 to 39.
  const off_t offset = static_cast<off_t>(position_ * static_cast<int64_t>(record_size_));
  while (got < record_size_) {
    const ssize_t n = ::pread(fd_, buffer.data() + got, record_size_ - got, offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // What was read is delivered; the rest of the caller's buffer stays as it was.
  for (size_t i = 0; i < got && i < record.size(); ++i) record[i] = buffer[i];
  // A short read leaves the position where it was, so the same record is read again next time.
  if (got < record_size_) return Fail(kReadPastEnd);
  ++position_;
}

void RecordFile::Write(std::span<const uint8_t> record) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  // A buffer shorter than one record is refused before anything is written.
  if (record.size() < record_size_) return Fail(kWriteFault);
  size_t put = 0;
  const off_t offset = static_cast<off_t>(position_ * static_cast<int64_t>(record_size_));
  while (put < record_size_) {
    const ssize_t n = ::pwrite(fd_, record.data() + put, record_size_ - put, offset + put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  if (put < record_size_) return Fail(kWriteFault);
  ++position_;
}

void RecordFile::Seek(int64_t n) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  // Seeking past the last record is allowed; a Read there fails with kReadPastEnd, while a Write
  // extends the file.
  if (n < 0) return Fail(kReadPastEnd);
  position_ = n;
}

void RecordFile::Truncate(int64_t n, std::span<const uint8_t> tail) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  const off_t end = static_cast<off_t>(n * static_cast<int64_t>(record_size_));
  // Cuts the file after record n, then writes `tail` straight after it; the position is not moved.
  if (n < 0 || ::ftruncate(fd_, end) != 0) return Fail(kWriteFault);
  size_t put = 0;
  while (put < tail.size()) {
    const ssize_t w = ::pwrite(fd_, tail.data() + put, tail.size() - put, end + put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Fail(kWriteFault);
    put += static_cast<size_t>(w);
  }
}

std::vector<uint8_t> RecordFile::ReadTail() {
  const int64_t records = RecordCount();
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  // With 10-byte records and a 25-byte file, RecordCount gives 2, so the tail starts at byte 20
  // and holds 5 bytes.
  const off_t start = static_cast<off_t>(records * static_cast<int64_t>(record_size_));
  std::vector<uint8_t> tail(static_cast<size_t>(st.st_size - start));
  size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(fd_, tail.data() + got, tail.size() - got, start + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(kReadPastEnd);
      tail.resize(got);
      break;
    }
    got += static_cast<size_t>(n);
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
