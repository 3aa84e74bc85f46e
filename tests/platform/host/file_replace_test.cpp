/*
 * Tests ReplaceFileContents, the CreateTempBeside and CommitTemp pair, and LookAtOutput against
 * real files in a temporary folder. Each replacing test also lists the folder afterwards with
 * FilesIn, so a leftover temporary file shows up as an extra name. The expected behaviour is as
 * follows. A replacement through a symlink rewrites the link's target and keeps its permission
 * bits. A creation refuses a file that is already there. A failed write leaves the old content. A
 * stop requested before the rename keeps the old file.
 */
#include "platform/host/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/host/record_file.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

// Lists only the folder's direct entries, sorted so the comparisons do not depend on directory
// iteration order.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplace, ANewContentKeepsTheModeAndALinkStaysALink) {
  TempDir dir;
  const std::string real = dir / "real";
  WriteFileBytes(real, {1, 2, 3});
  ::chmod(real.c_str(), 0640);
  fs::create_symlink("real", dir / "link");
  // With false as the last argument an existing file may be overwritten; test two shows true
  // refusing one with kFileExists.
  ASSERT_EQ(ReplaceFileContents(dir / "link", Bytes{4, 5}, false), kFileOk);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFileBytes(real), (std::vector<uint8_t>{4, 5}));
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits, so this
  // compares the 0640 set above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(dir.path), (std::vector<std::string>{"link", "real"}));
}

TEST(FileReplace, ACreationNeverReplacesAFileThatAppeared) {
  TempDir dir;
  WriteFileBytes(dir / "f", {1});
  EXPECT_EQ(ReplaceFileContents(dir / "f", Bytes{2}, true), kFileExists);
  EXPECT_EQ(ReadFileBytes(dir / "f"), std::vector<uint8_t>{1});
  EXPECT_EQ(ReplaceFileContents(dir / "g", Bytes{3}, true), kFileOk);
  EXPECT_EQ(ReadFileBytes(dir / "g"), std::vector<uint8_t>{3});
  EXPECT_EQ(FilesIn(dir.path), (std::vector<std::string>{"f", "g"}));
}

TEST(FileReplace, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  WriteFileBytes(dir / "f", {1, 2, 3});
  {
    // The limit lives only inside this block, so the reads and listing below run without it; 5000
    // bytes exceed the 1000 given, and kWriteFault is expected.
    FileSizeLimit full_disk(1000);
    EXPECT_EQ(ReplaceFileContents(dir / "f", std::vector<uint8_t>(5000, 7), false), kWriteFault);
  }
  EXPECT_EQ(ReadFileBytes(dir / "f"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"f"});
  // Even a creation reports kFileNotFound when a folder on the path is missing.
  EXPECT_EQ(ReplaceFileContents(dir / "no/such/folder/f", Bytes{1}, true), kFileNotFound);
}

TEST(FileReplace, AStopThatCameBeforeTheRenameWins) {
  TempDir dir;
  WriteFileBytes(dir / "out", {1});
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped);
    std::string temp;
    ASSERT_EQ(CreateTempBeside(dir / "out", temp), kFileOk);
    WriteFileBytes(temp, {2});
    // The stop flag holds a signal number, any nonzero value meaning a stop; it is volatile
    // sig_atomic_t as a signal handler would set it.
    volatile std::sig_atomic_t stop = stopped ? SIGINT : 0;
    int code = 0;
    EXPECT_EQ(CommitTemp(temp, dir / "out", &stop, code),
              stopped ? CommitResult::kStopped : CommitResult::kDone);
    // The stopped pass runs first, so "out" still holds 1 then; the second pass replaces it with
    // 2, and in both passes the temporary file is gone.
    EXPECT_EQ(ReadFileBytes(dir / "out"), std::vector<uint8_t>{uint8_t(stopped ? 1 : 2)});
    EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{"out"});
  }
}

TEST(FileReplace, WhatStandsAtAnOutputIsToldApart) {
  TempDir dir;
  WriteFileBytes(dir / "file", {});
  fs::create_symlink("file", dir / "to-file");
  fs::create_symlink("/dev/full", dir / "to-device");
  struct Case {
    std::string path;
    OutputKind kind;
    std::string resolved;
  };
  const Case cases[] = {
      {dir / "none", OutputKind::kNone, dir / "none"},
      {dir / "file", OutputKind::kRegular, dir / "file"},
      {dir / "to-file", OutputKind::kRegular, fs::canonical(dir / "file").string()},
      {dir / "to-device", OutputKind::kOther, ""},
      {dir.path.string(), OutputKind::kOther, ""},
      {"/dev/null", OutputKind::kOther, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string resolved;
    EXPECT_EQ(LookAtOutput(c.path, resolved), c.kind);
    // For kOther the resolved path is not checked: a folder, a device and a link to a device all
    // land here.
    if (c.kind != OutputKind::kOther) {
      EXPECT_EQ(resolved, c.resolved);
    }
  }
}

}  // namespace
}  // namespace kalmir
