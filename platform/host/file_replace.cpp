#include "platform/host/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/host/record_file.h"

namespace kalmir {

namespace {

// A temporary name must stay within the 255 bytes a name may have.
constexpr size_t kTempBaseMax = 200;
constexpr std::string_view kTempMark = ".kalmir-";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ".NAME.kalmir-": every temporary file of `target` starts so.
std::string TempPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return "." + base.substr(0, kTempBaseMax) + std::string(kTempMark);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A rename or link is on disk only once its folder is.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems refuse it for folders; the data is safe either way
  ::close(fd);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = ENOSPC;
      return false;
    }
    put += static_cast<size_t>(r);
  }
  return true;
}

// Gives the temporary file the old file's permissions and owner.
void KeepModeOf(int temp_fd, const std::string& target) {
  struct stat old;
  if (::stat(target.c_str(), &old) != 0) return;
  // The owner first: changing it may clear set-id bits that the mode then puts back.
  if (::fchown(temp_fd, old.st_uid, old.st_gid) != 0) {
    // Only root may give a file away; the file stays ours, as any editor leaves it.
  }
  ::fchmod(temp_fd, old.st_mode & 07777);
}

// The file a rename must replace: a symbolic link's target, else `path`.
std::string Resolved(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

}  // namespace

int CreateTempBeside(const std::string& target, std::string& temp) {
  const std::string prefix = Join(FolderOf(target), TempPrefix(target));
  static int counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp = name;
      return kFileOk;
    }
    if (errno != EEXIST) return ResultCodeForErrno(errno);
  }
  return kFileExists;
}

int ReplaceFileContents(const std::string& target_path, std::span<const uint8_t> bytes,
                        bool create) {
  const std::string target = create ? target_path : Resolved(target_path);
  std::string temp;
  if (const int r = CreateTempBeside(target, temp); r != kFileOk) return r;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  int code = kFileOk;
  if (fd < 0) {
    code = ResultCodeForErrno(errno);
  } else {
    if (!create) KeepModeOf(fd, target);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) code = ResultCodeForErrno(errno);
    if (::close(fd) != 0 && code == kFileOk) code = ResultCodeForErrno(errno);
  }
  if (code == kFileOk) {
    // A link never replaces: if a file of that name came meanwhile, it stays.
    const int r =
        create ? ::link(temp.c_str(), target.c_str()) : ::rename(temp.c_str(), target.c_str());
    if (r != 0) code = ResultCodeForErrno(errno);
  }
  if (create || code != kFileOk) ::unlink(temp.c_str());
  if (code == kFileOk) SyncFolder(target);
  return code;
}

CommitResult CommitTemp(const std::string& temp, const std::string& target_path,
                        const volatile std::sig_atomic_t* stop, int& code) {
  const std::string target = Resolved(target_path);
  code = kFileOk;
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) code = ResultCodeForErrno(errno);
  if (fd >= 0) {
    KeepModeOf(fd, target);
    ::close(fd);
  }
  if (code != kFileOk) {
    ::unlink(temp.c_str());
    return CommitResult::kFailed;
  }

  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  CommitResult result = CommitResult::kDone;
  if (stop != nullptr && *stop) {
    result = CommitResult::kStopped;
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    code = ResultCodeForErrno(errno);
    result = CommitResult::kFailed;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (result != CommitResult::kDone) ::unlink(temp.c_str());
  if (result == CommitResult::kDone) SyncFolder(target);
  return result;
}

void RemoveLeftoverTemps(const std::string& target_path) {
  const std::string target = Resolved(target_path);
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    // PID-N
    const std::string rest(name.substr(prefix.size()));
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-') continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still at work
    ::unlink(Join(folder, std::string(name)).c_str());
  }
  ::closedir(dir);
}

OutputKind LookAtOutput(const std::string& path, std::string& resolved) {
  resolved = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return OutputKind::kNone;
  if (S_ISLNK(st.st_mode)) {
    // A link that leads nowhere would be replaced by the render: refused.
    if (::stat(path.c_str(), &st) != 0) return OutputKind::kOther;
    resolved = Resolved(path);
  }
  return S_ISREG(st.st_mode) ? OutputKind::kRegular : OutputKind::kOther;
}

}  // namespace kalmir
