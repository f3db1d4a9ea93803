// Whole runs whose list cannot be read whole: the count reads every record,
// so such a list stops the run before anything is changed, and last week's
// display lists stay as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "memory_run.h"
#include "program_test_support.h"

namespace {

using testing_support::BbsConfigBytes;
using testing_support::ListRecordBytes;
using testing_support::MemoryRun;

constexpr platform::ErrorNumber kReadFault = 30;

// A board with a list of `records` records, last week's display lists, and
// a net of two new systems.
void PrepareBoard(MemoryRun& memory, int records) {
  std::string list;
  for (int i = 0; i < records; ++i) {
    list +=
        ListRecordBytes("Old", "Sysop", "49-89-" + std::to_string(1000 + i), static_cast<unsigned char>(i));
  }
  memory.disk.AddFile("bbslist.bbs", list);
  memory.disk.AddFile("config.bbs", BbsConfigBytes());
  memory.disk.AddFile("varn.ans", "last week's ANSI list");
  memory.disk.AddFile("varn.asc", "last week's ASCII list");
  memory.disk.AddFile("darudazo.cfg", "NODELIST NODELIST.123\r\nMYNET 512\r\n");
  memory.disk.AddFile("NODELIST.123",
                      "Host,512,Net_512,Munich,Jane_Roe,49-89-1,9600,CM\r\n"
                      ",1,New_One,Munich,Sysop_One,49-89-11,9600,CM\r\n"
                      ",2,New_Two,Munich,Sysop_Two,49-89-12,9600,CM\r\n;\r\n");
}

TEST(ListCountRun, AReadFaultInsideTheListStopsAtTheCountAndChangesNothing) {
  // The numbers of the list's reads at the count, in a run that does not
  // fail: those before config.bbs is opened.
  std::vector<std::uint64_t> list_reads;
  {
    MemoryRun dry;
    PrepareBoard(dry, 500);
    ASSERT_EQ(driver::RunProgram(dry.host), 0) << dry.terminal.text();
    const auto& operations = dry.faults.operations();
    for (std::size_t i = 0; i < operations.size() && operations[i].path != "config.bbs"; ++i) {
      if (operations[i].kind == "read" && operations[i].path == "bbslist.bbs") {
        list_reads.push_back(i + 1);
      }
    }
  }
  ASSERT_GE(list_reads.size(), 3u) << "a list of several read-ahead blocks";
  // The first block, one in the middle, the last.
  for (std::uint64_t point : {list_reads.front(), list_reads[1], list_reads.back()}) {
    SCOPED_TRACE(point);
    MemoryRun memory;
    PrepareBoard(memory, 500);
    const std::string list = memory.disk.Content("bbslist.bbs");
    memory.faults.FailAt(point, kReadFault);
    EXPECT_EQ(driver::RunProgram(memory.host), kReadFault);
    EXPECT_TRUE(memory.terminal.standard_output().starts_with("Runtime error 030 at "));
    EXPECT_EQ(memory.terminal.text().find("already listed"), std::string::npos) << memory.terminal.text();
    EXPECT_EQ(memory.terminal.text().find("Checking configfile"), std::string::npos);
    EXPECT_TRUE(memory.disk.Content("bbslist.bbs") == list) << "the list changed";
    EXPECT_EQ(memory.disk.Content("varn.ans"), "last week's ANSI list");
    EXPECT_EQ(memory.disk.Content("varn.asc"), "last week's ASCII list");
  }
}

}  // namespace
