// The bundled sample board: its files are the DOS files its generator
// makes, and a copy of it converts the way scripts/demo shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// DARUDAZO_SOURCE_DIR must come from the build as a string literal, or this does not compile.
const fs::path kSample = fs::path(DARUDAZO_SOURCE_DIR) / "sample";
// Both the comparison with the generator and the copied board go by this list, so a sample file
// not named here is neither compared nor copied.
const std::vector<std::string> kSampleFiles = {"darudazo.cfg", "nodes/NODELIST.099", "data/config.bbs",
                                               "data/bbslist.bbs"};

// A sample file edited by hand without the same change in make_sample.py fails here, as does the
// reverse.
TEST(SampleBoard, TheGeneratorMakesTheCommittedFiles) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir made;
  // The single quotes keep a path with blanks in it together as one argument.
  std::string command =
      "python3 '" + (kSample / "make_sample.py").string() + "' '" + made.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const std::string& name : kSampleFiles) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(made / name), ReadFile(kSample / name));
  }
}

TEST(SampleBoard, FilesAreDosFiles) {
  for (std::string name : {"darudazo.cfg", "nodes/NODELIST.099"}) {
    SCOPED_TRACE(name);
    std::string text = ReadFile(kSample / name);
    // An empty text would pass the loop below without a single check.
    ASSERT_FALSE(text.empty());
    // Every LF follows a CR, and every CR is followed by an LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        // The test of i comes first because i - 1 would wrap around at the first byte.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "at " << i;
      }
      if (text[i] == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "at " << i;
      }
    }
  }
  std::string nodelist_text = ReadFile(kSample / "nodes/NODELIST.099");
  EXPECT_TRUE(nodelist_text.starts_with(";A FidoNet Nodelist for Friday, "));
  // The Ctrl-Z stands alone after the last line end; the loop above lets it pass, being neither CR
  // nor LF.
  EXPECT_TRUE(nodelist_text.ends_with("\r\n\x1A"));
  EXPECT_EQ(ReadFile(kSample / "data/config.bbs").size(), 9711u);
  EXPECT_EQ(ReadFile(kSample / "data/bbslist.bbs").size() % 345, 0u);
}

TEST(SampleBoard, ACopyConvertsAndASecondRunFindsTheFirstNewSystemListed) {
  TempDir board;
  for (const std::string& name : kSampleFiles) {
    // The runs append to the list, so they work on a copy and leave the committed sample as it is.
    WriteFile(board / name, ReadFile(kSample / name));
  }
  const std::string listed_before = ReadFile(board / "data/bbslist.bbs");
  // Counts whole records and so gives the index of the first new one: with 10 records before, it
  // starts at byte 3450.
  const std::size_t before = listed_before.size() / 345;

  Outcome first = RunProgramBinary(board.path(), {{"VARN", "data"}});
  EXPECT_EQ(first.exit_code, 0);
  std::string after_first = ReadFile(board / "data/bbslist.bbs");
  ASSERT_GT(after_first.size(), listed_before.size());
  EXPECT_EQ(after_first.substr(0, listed_before.size()), listed_before);
  std::size_t after = after_first.size() / 345;
  std::vector<std::string> scan = ScanLines(first);
  // With fewer than three lines, the index size() - 3 below would wrap around.
  ASSERT_GE(scan.size(), 3u);
  EXPECT_EQ(scan[scan.size() - 3], std::to_string(after) + " different systems listed now.");
  EXPECT_NE(ReadFile(board / "varn.asc").find("Alpha Point BBS"), std::string::npos);

  // The first system the first run added is the first the second run meets.
  std::string first_new = after_first.substr(before * 345, 345);
  EXPECT_EQ(FieldAt(first_new, 0), "Alpha Point BBS");
  Outcome second = RunProgramBinary(board.path(), {{"VARN", "data"}});
  EXPECT_EQ(second.exit_code, 0);
  // The hub is skipped again because the first run never appended it; the first new system is now
  // a duplicate, and the count stays at `after`.
  EXPECT_EQ(ScanLines(second),
            ScanOutput({"Administrative node (Hub), skipping    ", "Duplicate entry, skipping"},
                       static_cast<std::int64_t>(after)));
  EXPECT_EQ(ReadFile(board / "data/bbslist.bbs"), after_first);
}

}  // namespace
}  // namespace testing_support
