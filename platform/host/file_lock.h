// One writer at a time on a file: an advisory lock (flock) that every writer
// of a template file, a session's store and an import alike, holds for the
// whole of its change. Readers take no lock: a writer either changes a record
// in place with one write, or puts a whole new file in place by a rename.
//
// The lock is on the file's inode. A rename over the file puts a new inode
// under the name, so a lock taken on the old one would guard nothing: after
// locking, the name is looked up again and must still lead to the locked
// inode, else the lock is let go and taken again on the new one. A writer
// that renames holds the lock until the rename is done, so whoever waited
// finds the new file.
#pragma once

#include <string>

namespace kalmir {

enum class LockResult {
  kLocked,   // held until Unlock or the lock goes
  kBusy,     // another writer holds it
  kMissing,  // no file of that name
  kFailed,   // the file could not be opened (see error()), or is not a regular file
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Tries once, without waiting, to lock the regular file at `path`.
  LockResult TryLock(const std::string& path);
  // Tries until it is locked or `wait_ms` milliseconds have passed, sleeping
  // between tries; the command line's wait, where no session's clock runs.
  LockResult LockWithin(const std::string& path, int wait_ms);
  void Unlock();

  bool locked() const { return fd_ >= 0; }
  // After kFailed: the record file result code of the cause.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace kalmir
