// How a whole run reaches the BBS list: each record written at the file's
// end as it is then, so that what another program appended meanwhile stays;
// the data directory used whole however long VARN is; and a list too large
// for the memory the process may use ends in a run-time error, never in an
// abort, with the list untouched.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::RunProgramBinary;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kRecordSize = 345;

std::string NodeLines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    text += "," + std::to_string(i) + ",System_" + std::to_string(i) + ",Munich,Sysop,49-89-" +
            std::to_string(100000 + i) + ",9600,CM\n";
  }
  return Dos(text);
}

const std::string kHostLine = Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n");

// The BBS package takes no lock: a record it appends while a run is busy
// must stay, and the run's records go after it, at the file's end as it is
// when they are written.
TEST(ListAppends, RecordAppendedByAnotherProgramMeanwhileStays) {
  TempDir dir;
  const std::string original = ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11);
  const std::string foreign = ListRecordBytes("Added By The Package", "Sysop", "49-89-777777", 0x77);
  WriteFile(dir / "bbslist.bbs", original);
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\n"));

  RunningProgram program{ProgramStart(dir.path())};
  // Three systems, and a hub whose line tells that the run has taken them.
  program.Feed(kHostLine + NodeLines(1, 3) + Dos("Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"));
  ASSERT_TRUE(program.WaitForConsole("Administrative node (Hub), skipping", 10s)) << program.Console();
  {
    std::ofstream package(dir / "bbslist.bbs", std::ios::binary | std::ios::app);
    package.write(foreign.data(), static_cast<std::streamsize>(foreign.size()));
  }
  program.Feed(NodeLines(4, 5) + Dos(";\n"));
  program.CloseInput();
  ASSERT_EQ(program.WaitForExit(10s), std::optional<int>(0)) << program.Console();

  const std::string list = ReadFile(dir / "bbslist.bbs");
  ASSERT_EQ(list.size(), 7 * kRecordSize);
  EXPECT_TRUE(list.substr(0, kRecordSize) == original);
  EXPECT_TRUE(list.substr(kRecordSize, kRecordSize) == foreign)
      << "the other program's record was overwritten";
  // The run's own records after it are those of a run without it.
  TempDir alone;
  WriteFile(alone / "bbslist.bbs", original);
  WriteFile(alone / "config.bbs", BbsConfigBytes());
  WriteFile(alone / "darudazo.cfg", Dos("MYNET 512\n"));
  ASSERT_EQ(RunProgramBinary(alone.path(), {}, kHostLine + NodeLines(1, 5) + Dos(";\n")).exit_code, 0);
  const std::string alone_list = ReadFile(alone / "bbslist.bbs");
  EXPECT_TRUE(list.substr(2 * kRecordSize) == alone_list.substr(kRecordSize));
}

// VARN is the path of a data directory and is used whole, as every path is,
// however long: cut to a counted string's 255 characters, it would lose its
// last characters and the backslash, and the files would be looked for and
// created somewhere else.
TEST(LongVarn, IsUsedWhole) {
  const std::string varn =
      std::string(100, 'd') + "\\" + std::string(100, 'e') + "\\" + std::string(100, 'f');
  const std::string host = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  ASSERT_GT(varn.size(), 255u);
  for (bool list_there : {true, false}) {
    SCOPED_TRACE(list_there ? "list there" : "no list yet");
    TempDir dir;
    WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\n"));
    WriteFile(dir / host / "config.bbs", BbsConfigBytes());
    if (list_there) {
      WriteFile(dir / host / "bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-1"));
    }

    const testing_support::Outcome outcome =
        RunProgramBinary(dir.path(), {{"VARN", varn}}, kHostLine + NodeLines(1, 2) + Dos(";\n"));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    EXPECT_NE(outcome.console.find("\nDatafiles stored in directory: " + varn + "\\ will be used.\n"),
              std::string::npos)
        << outcome.console;
    if (list_there) {
      EXPECT_NE(outcome.console.find("\n1 different systems already listed in " + varn + "\\bbslist.bbs.\n"),
                std::string::npos);
    } else {
      EXPECT_NE(outcome.console.find("\nBBSLIST.BBS not available in directory, " + varn + "\\\n"),
                std::string::npos);
    }
    EXPECT_EQ(ReadFile(dir / host / "bbslist.bbs").size(), ((list_there ? 1 : 0) + 2) * kRecordSize);
    // Nothing beside the data directory: no list under a cut name.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / host.substr(0, 201))) {
      EXPECT_EQ(entry.path().filename(), std::string(100, 'f'));
      ++entries;
    }
    EXPECT_EQ(entries, 1);
  }
}

// Out of memory is Turbo Pascal's heap overflow, run-time error 203: the
// report, its exit code, and the list as it was. The address space the
// sanitizers reserve for themselves leaves no room for a limit like this.
//
// The limit is what this build of the program measurably needs for a run on
// a small list, found under the same limit, and a little more: a Debug
// build with the shared C++ library needs megabytes more than an optimised
// one that carries the parts it uses, so no fixed figure fits every build.
TEST(OutOfMemory, IsRunTimeError203AndTheListIsUntouched) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
  auto prepare = [](const TempDir& dir, std::size_t records) {
    WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\n"));
    WriteFile(dir / "config.bbs", BbsConfigBytes());
    WriteFile(dir / "NODELIST.099", kHostLine + NodeLines(1, 2) + Dos(";\n"));
    // Phone numbers of the full 15 characters, all different.
    const std::string record = ListRecordBytes("BBS", "Sysop", "49-89-100000000");
    std::string list;
    list.reserve(records * kRecordSize);
    for (std::size_t i = 0; i < records; ++i) {
      list += record;
      const std::string digits = std::to_string(100000000 + i);
      list.replace(list.size() - kRecordSize + 78 + 6, digits.size(), digits);
    }
    WriteFile(dir / "bbslist.bbs", list);
    return list;
  };
  // The exit code of a run in `dir` whose address space is limited to
  // `limit` bytes; nothing when it has not ended in time.
  auto exit_code_under_limit = [](const TempDir& dir, std::uint64_t limit) {
    ProgramStart start(dir.path());
    start.memory_limit = limit;
    RunningProgram program(start);
    program.CloseInput();
    return program.WaitForExit(30s);
  };
  // The least limit, to 64 KB, under which a run on a small list finishes,
  // found by halving: a run under `fails` bytes does not finish, one under
  // `finishes` does. Each try begins with the files as they were.
  TempDir probe;
  constexpr std::uint64_t kStep = 64 * 1024;
  std::uint64_t fails = 0;
  std::uint64_t finishes = std::uint64_t{1} << 30;
  prepare(probe, 10);
  ASSERT_EQ(exit_code_under_limit(probe, finishes), std::optional<int>(0))
      << "a run on a small list does not finish in 1 GB of address space";
  while (finishes - fails > kStep) {
    const std::uint64_t middle = fails + (finishes - fails) / 2;
    prepare(probe, 10);
    (exit_code_under_limit(probe, middle) == std::optional<int>(0) ? finishes : fails) = middle;
  }
  // Room for the small run's own variation, and less than any index of the
  // large list's 200000 numbers takes: a hash of 4 bytes each alone is
  // 800 KB.
  const std::uint64_t limit = finishes + 512 * 1024;

  // Under the limit a run on a small list finishes: what runs out below is
  // the room for the large list.
  TempDir small;
  prepare(small, 10);
  ProgramStart small_start(small.path());
  small_start.memory_limit = limit;
  RunningProgram small_run(small_start);
  small_run.CloseInput();
  ASSERT_EQ(small_run.WaitForExit(30s), std::optional<int>(0))
      << small_run.Console() << small_run.ErrorOutput();

  TempDir large;
  const std::string list = prepare(large, 200000);
  ProgramStart large_start(large.path());
  large_start.memory_limit = limit;
  RunningProgram large_run(large_start);
  large_run.CloseInput();
  const std::optional<int> exit_code = large_run.WaitForExit(30s);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 203) << "limit " << limit << " bytes\n"
                             << large_run.Console() << large_run.ErrorOutput();
  static const std::regex kReport("\nRuntime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  EXPECT_TRUE(std::regex_search(large_run.Console(), kReport)) << large_run.Console();
  EXPECT_EQ(large_run.ErrorOutput(),
            "darudazo: out of memory: the run needs more memory than the process may have (ulimit -v, "
            "MemoryMax=)\n");
  EXPECT_TRUE(ReadFile(large / "bbslist.bbs") == list) << "the list was changed";
#endif
}

// A list that is no plain file keeps nothing that is written to it: a FIFO
// or a link to /dev/null is refused before anything is appended, with the
// line that says so, instead of a run that says "Finished." with its
// records gone.
TEST(ListThatIsNoPlainFile, IsRefusedBeforeAnythingIsAppended) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> make;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::filesystem::path& list) { ASSERT_EQ(mkfifo(list.c_str(), 0644), 0); },
       "a FIFO"},
      {"a link to /dev/null",
       [](const std::filesystem::path& list) { std::filesystem::create_symlink("/dev/null", list); },
       "a device such as /dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "config.bbs", BbsConfigBytes());
    WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\n"));
    WriteFile(dir / "NODELIST.099", kHostLine + NodeLines(1, 3));
    WriteFile(dir / "varn.asc", "last week's list");
    c.make(dir / "bbslist.bbs");
    RunningProgram program{ProgramStart(dir.path())};
    program.CloseInput();
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(5)) << program.Console();
    EXPECT_EQ(program.ErrorOutput(), "darudazo: bbslist.bbs: not a regular file: it is " + c.kind +
                                         ", which keeps no record; the BBS list must be a plain file\n");
    EXPECT_NE(program.Console().find("Runtime error 005 at "), std::string::npos) << program.Console();
    EXPECT_EQ(program.Console().find("Checking configfile"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "varn.asc"), "last week's list");
  }
}

}  // namespace
