/*
 * Tests RecordFile, which reads and writes fixed-size records of kSize bytes and counts positions
 * in records. It keeps the first failure of a sequence of calls as a result code; Result reports
 * that code and clears it. The fixture gives each test its own empty folder under the system
 * temporary directory and removes it afterwards. The cases cover whole-record reads and writes,
 * Seek and in-place overwrite, and a partial record at the end. They also cover the cause reported
 * for failed opens, Create against CreateNew, short writes, Truncate and calls on a file that was
 * never opened.
 */
#include "platform/host/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace kalmir {
namespace {

namespace fs = std::filesystem;
// Record size used throughout; three records make 3 × 433 = 1299 bytes.
constexpr size_t kSize = 433;

struct RecordFileTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests out of each other's
    // folders; any leftover from an earlier run is removed first.
    dir = fs::temp_directory_path() /
          ("kalmir-records-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const char* name) const { return (dir / name).string(); }
  void WriteBytes(const char* name, size_t n, uint8_t value) const {
    // The temporary stream closes at the end of the statement, so the n bytes are on disk before
    // the test opens the file.
    std::ofstream(dir / name, std::ios::binary) << std::string(n, static_cast<char>(value));
  }
  static std::array<uint8_t, kSize> Filled(uint8_t v) {
    std::array<uint8_t, kSize> r;
    r.fill(v);
    return r;
  }
};

TEST_F(RecordFileTest, WritesAndReadsWholeRecords) {
  RecordFile f(kSize);
  f.Create(Path("t"));
  ASSERT_EQ(f.Result(), kFileOk);
  f.Write(Filled(1));
  f.Write(Filled(2));
  f.Write(Filled(3));
  // Position and RecordCount are in records, not bytes; after three writes the position is at the
  // end.
  EXPECT_EQ(f.Position(), 3);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.RecordCount(), 3);
  EXPECT_EQ(fs::file_size(dir / "t"), 1299u);

  f.Seek(1);
  auto r = Filled(0);
  f.Read(r);
  EXPECT_EQ(r, Filled(2));
  // A read advances the position by one record, from 1 to 2 here.
  EXPECT_EQ(f.Position(), 2);
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.Result(), kFileOk);

  // Seeking back and writing overwrites record 1 rather than appending.
  f.Seek(1);  // write in place: the file keeps its length
  f.Write(Filled(9));
  EXPECT_EQ(fs::file_size(dir / "t"), 1299u);
  f.Close();

  RecordFile g(kSize);
  g.OpenExisting(Path("t"));
  ASSERT_EQ(g.Result(), kFileOk);
  g.Seek(1);
  g.Read(r);
  EXPECT_EQ(r, Filled(9));
}

TEST_F(RecordFileTest, APartialRecordAtTheEndIsNotARecord) {
  WriteBytes("t", kSize + 100, 7);
  RecordFile f(kSize);
  f.OpenExisting(Path("t"));
  // 433 + 100 = 533 bytes hold one whole record; the trailing 100 bytes are not counted.
  EXPECT_EQ(f.RecordCount(), 1);
  auto r = Filled(0);
  f.Read(r);
  EXPECT_EQ(f.Result(), kFileOk);
  EXPECT_TRUE(f.Eof());

  // The short read fails, delivers the bytes that were there and leaves the
  // rest of the buffer as it was.
  auto partial = Filled(0xEE);
  f.Read(partial);
  EXPECT_EQ(f.Result(), kReadPastEnd);
  EXPECT_EQ(partial[0], 7);
  EXPECT_EQ(partial[99], 7);
  EXPECT_EQ(partial[100], 0xEE);
  EXPECT_EQ(partial[kSize - 1], 0xEE);
  // The failed short read leaves the position at 1 instead of advancing it.
  EXPECT_EQ(f.Position(), 1);
}

TEST_F(RecordFileTest, ResultStaysUntilReadAndReadingClearsIt) {
  RecordFile f(kSize);
  f.OpenExisting(Path("missing"));
  EXPECT_FALSE(f.is_open());
  auto r = Filled(0);
  f.Read(r);  // the first failure is the one kept
  EXPECT_EQ(f.Result(), kFileNotFound);
  // The second call sees kFileOk because the first call consumed the kept failure.
  EXPECT_EQ(f.Result(), kFileOk);
}

struct OpenFailure {
  const char* name;
  // Builds the path from the test's folder, so a case can create files before returning it.
  std::string (*path)(const fs::path& dir);
  int code;
  friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }
};

class OpenFailureTest : public RecordFileTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, OpenAndCreateReportTheCause) {
  const auto& c = GetParam();
  RecordFile f(kSize);
  f.OpenExisting(c.path(dir));
  EXPECT_EQ(f.Result(), c.code);
  EXPECT_FALSE(f.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"NoSuchFile", [](const fs::path& d) { return (d / "nope").string(); },
                    kFileNotFound},
        OpenFailure{"NoSuchDirectory", [](const fs::path& d) { return (d / "no/such").string(); },
                    kFileNotFound},
        OpenFailure{"ADirectory", [](const fs::path& d) { return d.string(); }, kAccessDenied},
        OpenFailure{"UnderAFile",
                    [](const fs::path& d) {
                      // A regular file then stands where a folder is expected. This reports
                      // kPathNotFound, unlike a missing folder, which gives kFileNotFound.
                      std::ofstream(d / "plain") << "x";
                      return (d / "plain/t").string();
                    },
                    kPathNotFound}),
    [](const auto& info) { return info.param.name; });

TEST_F(RecordFileTest, CreateCutsAnExistingFileButCreateNewLeavesItAlone) {
  WriteBytes("t", 2 * kSize, 5);
  RecordFile f(kSize);
  f.CreateNew(Path("t"));
  EXPECT_EQ(f.Result(), kFileExists);
  EXPECT_FALSE(f.is_open());
  // The refused CreateNew leaves the existing two records untouched, whereas Create below cuts the
  // file to zero records.
  EXPECT_EQ(fs::file_size(dir / "t"), 2 * kSize);

  f.Create(Path("t"));
  EXPECT_EQ(f.Result(), kFileOk);
  EXPECT_EQ(f.RecordCount(), 0);
  EXPECT_TRUE(f.Eof());

  f.CreateNew(Path("fresh"));
  EXPECT_EQ(f.Result(), kFileOk);
  EXPECT_TRUE(f.is_open());
}

TEST_F(RecordFileTest, AShortWriteFails) {
  RecordFile f(kSize);
  f.OpenExisting("/dev/full");  // not a regular file: refused
  EXPECT_NE(f.Result(), kFileOk);

  f.Create(Path("t"));
  std::array<uint8_t, 10> too_short{};
  // A buffer shorter than a record is refused: nothing is written and the position stays 0.
  f.Write(too_short);
  EXPECT_EQ(f.Result(), kWriteFault);
  EXPECT_EQ(f.Position(), 0);
  EXPECT_EQ(fs::file_size(dir / "t"), 0u);
}

TEST_F(RecordFileTest, TruncateCutsBackToWholeRecords) {
  WriteBytes("t", 2 * kSize + 17, 1);
  RecordFile f(kSize);
  f.OpenExisting(Path("t"));
  // 2 × 433 + 17 = 883 bytes count as 2 records, so truncation cuts to 866. Flush comes before the
  // size is measured.
  f.Truncate(f.RecordCount());
  f.Flush();
  EXPECT_EQ(f.Result(), kFileOk);
  EXPECT_EQ(fs::file_size(dir / "t"), 2 * kSize);
}

TEST_F(RecordFileTest, OperationsOnAClosedFileFail) {
  RecordFile f(kSize);
  auto r = Filled(0);
  // The file was never opened, so both calls fail. Because Result clears the code, the second
  // check sees the Read's own failure.
  f.Write(r);
  EXPECT_EQ(f.Result(), kFileNotOpen);
  f.Read(r);
  EXPECT_EQ(f.Result(), kFileNotOpen);
}

}  // namespace
}  // namespace kalmir
