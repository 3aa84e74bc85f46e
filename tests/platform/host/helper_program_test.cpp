#include "platform/host/helper_program.h"

#include <gtest/gtest.h>

#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;

constexpr const char* kInstalled = "../libexec/kalmir/kalmir-render";

// The program lives in bin/; the helper is where the package puts it, beside
// the program as a build tree has it, in both places, or nowhere.
TEST(HelperProgram, TheInstalledPlaceComesFirstThenTheProgramsOwnFolder) {
  const struct {
    const char* name;
    bool installed;
    bool beside;
    const char* found;  // relative to the temporary folder; "" none
  } cases[] = {
      {"installed", true, false, "libexec/kalmir/kalmir-render"},
      {"beside", false, true, "bin/kalmir-render"},
      {"both", true, true, "libexec/kalmir/kalmir-render"},
      {"neither", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.path / "bin");
    fs::create_directories(dir.path / "libexec/kalmir");
    if (c.installed) WriteFileBytes(dir.path / "libexec/kalmir/kalmir-render", {1});
    if (c.beside) WriteFileBytes(dir.path / "bin/kalmir-render", {1});
    const std::string found =
        FindHelperBeside((dir.path / "bin").string(), kInstalled, "kalmir-render");
    EXPECT_EQ(found, *c.found ? (dir.path / c.found).lexically_normal().string() : "");
  }
}

// A folder of the helper's name is not the helper.
TEST(HelperProgram, AFolderOfItsNameIsPassedOver) {
  TempDir dir;
  fs::create_directories(dir.path / "libexec/kalmir/kalmir-render");
  fs::create_directories(dir.path / "bin");
  WriteFileBytes(dir.path / "bin/kalmir-render", {1});
  EXPECT_EQ(FindHelperBeside((dir.path / "bin").string(), kInstalled, "kalmir-render"),
            (dir.path / "bin/kalmir-render").string());
}

}  // namespace
}  // namespace kalmir
