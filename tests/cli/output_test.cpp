// Every command's standard output must reach its file: written to a full
// disk (/dev/full), the command says so on standard error and fails, as the
// standard tools do, so that a listing or a backup cut short is never taken
// for a whole one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "store/template_test_support.h"
#include "templates_text/stored_records.h"

namespace kalmir {
namespace {

using namespace testing_support;

struct Ran {
  int code = 0;
  std::string err;
};

// Runs the command line in a child process whose standard output is
// /dev/full and whose standard error goes to `err_file`.
Ran RunToFullDisk(const std::vector<std::string>& args, const std::string& err_file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int full = ::open("/dev/full", O_WRONLY);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (full < 0 || err < 0) ::_exit(99);
    ::dup2(full, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<const char*> argv{"kalmir"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int code = RunCommandLine(argv, std::cin, std::cout, std::cerr,
                                    [](const SessionOptions&) { return 77; });
    std::cerr.flush();
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran ran;
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto bytes = ReadFileBytes(err_file);
  ran.err.assign(bytes.begin(), bytes.end());
  return ran;
}

TEST(CommandOutput, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string file = dir / "t.kal";
  std::vector<std::vector<uint8_t>> records;
  // Enough records that the listing and the export overflow any buffer.
  for (int i = 0; i < 300; ++i) records.push_back(HandRecord("n" + std::to_string(i), {"p"}));
  WriteFileBytes(file, Concat(records));
  const std::string text = dir / "in.txt";
  const std::string body = "kalmir templates 1\ntemplate \"New\"\n\"x\"\n";
  WriteFileBytes(text, {body.begin(), body.end()});

  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"--version"},
      {"templates", "--help"},
      {"render", "--help"},
      {"templates", "list", file},
      {"templates", "show", file, "n1"},
      {"templates", "export", file},
      {"templates", "export", file, "n7"},
      {"templates", "check", file},
      {"templates", "import", file, text},
  };
  for (const auto& args : commands) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Ran ran = RunToFullDisk(args, dir / "err.txt");
    EXPECT_EQ(ran.code, kExitCannotWrite);
    // One line; the system's reason too, when the failure came at the end.
    EXPECT_TRUE(ran.err.starts_with("kalmir: cannot write the standard output")) << ran.err;
    EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
  }
  // The import did its work before telling of it: the template is in.
  StoredRecords stored;
  ASSERT_EQ(ReadStoredRecords(file, stored), kFileOk);
  EXPECT_EQ(stored.records.size(), 301u);
}

}  // namespace
}  // namespace kalmir
