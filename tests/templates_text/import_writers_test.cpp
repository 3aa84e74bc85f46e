// Imports against other writers and against kills: two imports at once lose
// nothing, a writer holding the file makes an import wait and then give up,
// and an import killed at any moment leaves the old file or the complete new
// one. The other writers are real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/file_lock.h"
#include "platform/host/file_replace.h"
#include "store/template_test_support.h"
#include "templates_text/template_import.h"

namespace kalmir {
namespace {

using namespace testing_support;

std::string ManyTemplates(const std::string& prefix, int n) {
  std::string text = std::string(kTemplateTextVersionLine) + "\n";
  for (int i = 0; i < n; ++i) {
    text += "template \"" + prefix + std::to_string(i) + "\"\n  \"phrase of " + prefix +
            std::to_string(i) + "\"\n";
  }
  return text;
}

// Runs `body` in a child process; its return value is the child's exit code.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// The child's exit code, or 128 + the signal that ended it.
int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int DoneOrOne(const ImportOutcome& outcome) {
  return outcome.status == ImportStatus::kDone ? 0 : 1;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImportWriters, TwoImportsAtOnceKeepEveryTemplate) {
  TempDir dir;
  const std::string path = dir / "c.kal";
  const std::string a = ManyTemplates("a", 300), b = ManyTemplates("b", 300);
  // Into a missing file (both would create it), then into one that exists.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = Spawn([&] { return DoneOrOne(ImportTemplateText(path, a, true)); });
    const ImportOutcome mine = ImportTemplateText(path, b, true);
    EXPECT_EQ(Reap(child), 0);
    EXPECT_EQ(mine.status, ImportStatus::kDone);
    StoredRecords stored;
    ASSERT_EQ(ReadStoredRecords(path, stored), kFileOk);
    // Every name once: the second round replaces what the first added.
    EXPECT_EQ(stored.records.size(), 600u);
    EXPECT_EQ(stored.first_with_name.size(), 600u);
  }
  EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"c.kal"});
}

TEST(ImportWriters, AnImportWaitsForAnotherWriterThenSaysTheFileIsInUse) {
  TempDir dir;
  const std::string path = dir / "c.kal";
  WriteFileBytes(path, HandRecord("A", {"a"}));
  const auto before = ReadFileBytes(path);
  const std::string text = ManyTemplates("n", 2);

  // A writer that keeps the file: the import gives up, and changes nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = Spawn([&] {
    FileLock lock;
    if (lock.TryLock(path) != LockResult::kLocked) return 1;
    if (::write(ready[1], "x", 1) != 1) return 1;
    ::sleep(30);  // until killed
    return 0;
  });
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  EXPECT_EQ(ImportTemplateText(path, text, false, 100).status, ImportStatus::kInUse);
  EXPECT_EQ(ReadFileBytes(path), before);
  ::kill(holder, SIGKILL);
  Reap(holder);

  // A writer that is done within the wait: the import goes through after it.
  const pid_t brief = Spawn([&] {
    FileLock lock;
    if (lock.TryLock(path) != LockResult::kLocked) return 1;
    if (::write(ready[1], "x", 1) != 1) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
  });
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  const ImportOutcome outcome = ImportTemplateText(path, text, false, 3000);
  EXPECT_EQ(Reap(brief), 0);
  EXPECT_EQ(outcome.status, ImportStatus::kDone);
  EXPECT_EQ(outcome.added, 2);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(ImportWriters, TheLockFollowsTheNameWhenANewFileIsRenamedOverIt) {
  TempDir dir;
  const std::string path = dir / "c.kal";
  WriteFileBytes(path, HandRecord("A", {"a"}));
  FileLock first;
  ASSERT_EQ(first.TryLock(path), LockResult::kLocked);
  FileLock second;
  EXPECT_EQ(second.TryLock(path), LockResult::kBusy);
  // The holder puts a whole new file under the name, as an import does: the
  // old inode is still locked, but the name leads to the new one.
  ASSERT_EQ(ReplaceFileContents(path, HandRecord("B", {"b"}), false), kFileOk);
  EXPECT_EQ(second.TryLock(path), LockResult::kLocked);
  EXPECT_EQ(FileLock().TryLock(dir / "missing"), LockResult::kMissing);
  EXPECT_EQ(FileLock().TryLock(dir.path.string()), LockResult::kFailed);
}

TEST(ImportWriters, AnImportKilledAtAnyMomentLeavesTheOldFileOrTheWholeNewOne) {
  TempDir dir;
  const std::string path = dir / "c.kal";
  const std::string text = ManyTemplates("k", 5000);
  std::vector<uint8_t> old;
  for (int i = 0; i < 50; ++i) {
    const auto r = HandRecord("old" + std::to_string(i), {"o"});
    old.insert(old.end(), r.begin(), r.end());
  }
  old.resize(old.size() + 100, '#');  // and a partial record, which the import writes over
  // The new file, as an import that runs to its end makes it.
  WriteFileBytes(path, old);
  ASSERT_EQ(ImportTemplateText(path, text, false).status, ImportStatus::kDone);
  const auto whole_new = ReadFileBytes(path);

  struct KillPoint {
    int signal;
    int after_micros;  // from the start of the child; -1: after it ended
  };
  // From before the file is read, through the writing of the new file and
  // its rename, to after the import is done.
  const KillPoint points[] = {
      {SIGKILL, 0},     {SIGKILL, 1000},  {SIGKILL, 5000}, {SIGKILL, 15000},
      {SIGKILL, 30000}, {SIGKILL, 60000}, {SIGTERM, 2000}, {SIGTERM, 20000},
      {SIGINT, 10000},  {SIGINT, 40000},  {SIGKILL, -1},
  };
  int saw_old = 0, saw_new = 0;
  for (const KillPoint& k : points) {
    SCOPED_TRACE(std::to_string(k.signal) + " after " + std::to_string(k.after_micros) + " us");
    WriteFileBytes(path, old);
    const pid_t child = Spawn([&] { return DoneOrOne(ImportTemplateText(path, text, false)); });
    if (k.after_micros < 0) {
      EXPECT_EQ(Reap(child), 0);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(k.after_micros));
      ::kill(child, k.signal);
      Reap(child);
    }
    const auto now = ReadFileBytes(path);
    EXPECT_TRUE(now == old || now == whole_new) << now.size() << " bytes";
    saw_old += now == old;
    saw_new += now == whole_new;
    // The next import removes what the killed one left, and finds the file sound.
    EXPECT_EQ(ImportTemplateText(path, ManyTemplates("next", 1), false).status,
              ImportStatus::kDone);
    EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"c.kal"});
  }
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
}

TEST(ImportWriters, ALeftoverTemporaryFileGoesOnlyOnceItsWriterIsGone) {
  TempDir dir;
  const std::string path = dir / "c.kal";
  WriteFileBytes(path, {});
  // A writer that is gone, and one that is still at work (this process).
  const pid_t gone = Spawn([] { return 0; });
  Reap(gone);
  const std::string dead = dir / (".c.kal.kalmir-" + std::to_string(gone) + "-0");
  const std::string live = dir / (".c.kal.kalmir-" + std::to_string(::getpid()) + "-99");
  WriteFileBytes(dead, {1, 2, 3});
  WriteFileBytes(live, {1, 2, 3});
  RemoveLeftoverTemps(path);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
}

}  // namespace
}  // namespace kalmir
