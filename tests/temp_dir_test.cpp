// The temporary directory of the tests: gone after a test that passed, kept
// and named after one that failed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The kept folder's path follows this text directly, up to the end of the line.
constexpr std::string_view kKept = "TempDir: the failed test's folder is kept: ";

TEST(TempDir, AFailedTestsFolderIsKeptAndNamed) {
  TempDir temp;
  testing_support::ProgramStart start(temp.path());
  start.program = DARUDAZO_FAILING_TEST;
  testing_support::RunningProgram child(start);
  child.CloseInput();
  // A wait that ends without an exit code counts as 0, so it fails here just as a passing child
  // would.
  ASSERT_NE(child.WaitForExit(std::chrono::seconds(60)).value_or(0), 0) << child.Console();
  const std::string error_output = child.ErrorOutput();
  const std::size_t named = error_output.find(kKept);
  ASSERT_NE(named, std::string::npos) << error_output;
  const std::size_t end = error_output.find('\n', named);
  // With the text at 0 and the line end at 60, the path is the 17 characters from 43.
  const fs::path kept = error_output.substr(named + kKept.size(), end - named - kKept.size());
  EXPECT_EQ(testing_support::ReadFile(kept / "sub" / "left.txt"), "what the test left");
  // It has served: taken away here.
  fs::permissions(kept / "sub", fs::perms::owner_all);
  fs::remove_all(kept);
}

TEST(TempDir, APassedTestsFolderGoesWithEverythingInIt) {
  // Declared outside the block, to outlive the TempDir whose destructor must run before the last
  // check.
  fs::path path;
  {
    TempDir temp;
    path = temp.path();
    testing_support::WriteFile(temp / "sub" / "left.txt", "x");
    // Without write permission on "sub", an ordinary user cannot unlink left.txt, so plain removal
    // would fail.
    fs::permissions(temp / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(fs::exists(path / "sub" / "left.txt"));
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
