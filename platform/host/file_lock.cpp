#include "platform/host/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/host/record_file.h"

namespace kalmir {

namespace {

// How often a name may turn out to lead to another file right after locking
// before the lock is taken to be busy: each time, another writer has just put
// a new file in place.
constexpr int kRenamedTries = 50;
constexpr int kRetryMs = 20;

}  // namespace

FileLock::~FileLock() {
  Unlock();
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
  fd_ = -1;
}

LockResult FileLock::TryLock(const std::string& path) {
  Unlock();
  error_ = 0;
  for (int i = 0; i < kRenamedTries; ++i) {
    // Read-only and non-blocking: enough for flock, and a fifo never blocks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) return LockResult::kMissing;
      error_ = ResultCodeForErrno(errno);
      return LockResult::kFailed;
    }
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      error_ = kAccessDenied;
      return LockResult::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK || err == EINTR) return LockResult::kBusy;
      error_ = ResultCodeForErrno(err);
      return LockResult::kFailed;
    }
    struct stat named;
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      fd_ = fd;
      return LockResult::kLocked;
    }
    // Renamed over or removed while we locked it: look the name up again.
    ::close(fd);
  }
  return LockResult::kBusy;
}

LockResult FileLock::LockWithin(const std::string& path, int wait_ms) {
  for (int waited = 0;; waited += kRetryMs) {
    const LockResult r = TryLock(path);
    if (r != LockResult::kBusy || waited >= wait_ms) return r;
    const timespec pause{0, kRetryMs * 1'000'000L};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace kalmir
