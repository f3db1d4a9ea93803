// A test program with one test that fails on purpose, leaving files in its
// temporary directory: run by the test of TempDir, which looks at what the
// failure kept.

#include <gtest/gtest.h>

#include <filesystem>

#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FailingTest, FailsWithFilesInItsFolder) {
  testing_support::TempDir temp;
  testing_support::WriteFile(temp / "sub" / "left.txt", "what the test left");
  fs::permissions(temp / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  ADD_FAILURE() << "failed on purpose";
}

}  // namespace
