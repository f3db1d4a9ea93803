// Last week's display lists as the sysop keeps them: in a shared sticky
// directory, behind a link, with a second hard link, with an ACL. This
// week's take their place only at the end of a run that finishes, never
// through a name that someone may have changed meanwhile, and keep what a
// rename would lose; a run that stops leaves them byte for byte as they
// were. The built program runs on real files; the tests that need a second
// user run as root and skip elsewhere.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_run.h"
#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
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

// The user the run is started as where the test is root, another user who
// shares the directory of the lists, and their group.
constexpr uid_t kRunUser = 65534;
constexpr uid_t kOtherUser = 4321;
constexpr gid_t kSharedGroup = 4242;

const std::string kLastAnsi = "\x1b[0;0;36mlast week's ANSI list\r\n";
const std::string kLastAscii = "last week's ASCII list\r\n";
const testing_support::Variables kVarn = {{"VARN", "DATA"}};

// The nodelist up to a hub of the net, whose console line shows that the
// run has taken the node before it and waits for more; and the rest.
const std::string kNodelistStart =
    Dos(";A FidoNet Nodelist\nHost,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
        ",1,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA\n"
        "Hub,100,Hub_Of_512,Munich,Hub_Sysop,49-89-100,9600,CM\n");
const std::string kNodelistEnd = Dos(",2,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,9600,CM\n"
                                     ",3,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM\n;\n") +
                                 "\x1A";
constexpr std::string_view kHubLine = "Administrative node (Hub), skipping";

// A board with its list in DATA and its display lists where `lists_line`
// (ANSIPATH, ASCIIPATH) puts them; the nodelist is NODES.FIF, a plain file
// unless the test makes it a FIFO.
void PrepareBoard(const TempDir& dir, const std::string& lists_line) {
  WriteFile(dir / "DATA/bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11));
  WriteFile(dir / "DATA/config.bbs", BbsConfigBytes(1));
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODES.FIF\n" + lists_line));
}

// What a run that finishes leaves: the same board, the whole nodelist as a
// plain file, nothing in the way of the lists.
struct CleanRun {
  explicit CleanRun(const std::string& lists_line, const std::vector<std::string>& lists) {
    PrepareBoard(dir, lists_line);
    for (const std::string& list : lists) {
      WriteFile(dir / list, "last week's");
    }
    WriteFile(dir / "NODES.FIF", kNodelistStart + kNodelistEnd);
    const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console << outcome.error_output;
    list = ReadFile(dir / "DATA/bbslist.bbs");
    for (const std::string& name : lists) {
      displays.push_back(ReadFile(dir / name));
      EXPECT_TRUE(displays.back().ends_with("Press enter to finish view\x01"));
    }
  }
  TempDir dir;
  std::string list;
  std::vector<std::string> displays;
};

// The names in `directory` that a temporary is written under.
std::vector<std::string> TemporariesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename().string().find('$') != std::string::npos) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

// The program reading NODES.FIF, a FIFO that the test feeds: it has the
// start of the nodelist and waits after the hub, until Finish gives it the
// rest.
class FedRun {
 public:
  explicit FedRun(const TempDir& dir, std::optional<ProgramStart::User> user = std::nullopt) {
    EXPECT_EQ(mkfifo((dir / "NODES.FIF").c_str(), 0666), 0);
    chmod((dir / "NODES.FIF").c_str(), 0666);
    // Opened for reading and writing, the test's end never waits.
    writer_ = open((dir / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
    Feed(kNodelistStart);
    ProgramStart start(dir.path());
    start.variables = kVarn;
    start.user = user;
    program_.emplace(start);
    program_->CloseInput();
  }
  ~FedRun() { close(writer_); }
  FedRun(const FedRun&) = delete;
  FedRun& operator=(const FedRun&) = delete;

  bool WaitAtTheHub() { return program_->WaitForConsole(kHubLine, 10s); }
  void Feed(const std::string& text) {
    EXPECT_EQ(write(writer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::optional<int> Finish() {
    Feed(kNodelistEnd);
    return program_->WaitForExit(10s);
  }
  RunningProgram& program() { return *program_; }

 private:
  int writer_ = -1;
  std::optional<RunningProgram> program_;
};

// ASCIIPATH in a shared sticky directory (1770) where last week's list is
// another user's, who may replace it by a link to the BBS list while the
// run scans: the list is written through the file opened at the creation,
// never through the link, and the BBS list keeps every record.
TEST(DisplayListInAStickyDirectory, IsWrittenThroughTheFileOpenedAtTheStartNotThroughALinkSwappedIn) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "not root: cannot run as one user and swap a link in as another";
  }
  const std::string lists_line = "ANSIPATH SHARED\\varn.ans\nASCIIPATH SHARED\\varn.asc\n";
  const CleanRun clean(lists_line, {"SHARED/varn.ans", "SHARED/varn.asc"});

  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  PrepareBoard(dir, lists_line);
  for (const char* data : {"DATA", "DATA/bbslist.bbs", "DATA/config.bbs"}) {
    ASSERT_EQ(chown((dir / data).c_str(), kRunUser, kSharedGroup), 0);
  }
  fs::create_directories(dir / "SHARED");
  ASSERT_EQ(chown((dir / "SHARED").c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(chmod((dir / "SHARED").c_str(), 01770), 0);
  WriteFile(dir / "SHARED/varn.ans", kLastAnsi);
  ASSERT_EQ(chown((dir / "SHARED/varn.ans").c_str(), kRunUser, kSharedGroup), 0);
  WriteFile(dir / "SHARED/varn.asc", kLastAscii);
  ASSERT_EQ(chown((dir / "SHARED/varn.asc").c_str(), kOtherUser, kSharedGroup), 0);
  ASSERT_EQ(chmod((dir / "SHARED/varn.asc").c_str(), 0664), 0);
  // Last week's file itself, which the other user's link takes the name of.
  const int last_weeks = open((dir / "SHARED/varn.asc").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(last_weeks, 0);

  FedRun run(dir, ProgramStart::User{kRunUser, kSharedGroup});
  ASSERT_TRUE(run.WaitAtTheHub()) << run.program().Console() << run.program().ErrorOutput();
  fs::create_symlink(dir / "DATA/bbslist.bbs", dir / "SHARED/swap.lnk");
  ASSERT_EQ(lchown((dir / "SHARED/swap.lnk").c_str(), kOtherUser, kSharedGroup), 0);
  fs::rename(dir / "SHARED/swap.lnk", dir / "SHARED/varn.asc");
  ASSERT_EQ(run.Finish(), std::optional<int>(0)) << run.program().Console() << run.program().ErrorOutput();

  EXPECT_TRUE(ReadFile(dir / "DATA/bbslist.bbs") == clean.list) << "the BBS list differs from a clean run's";
  EXPECT_TRUE(fs::is_symlink(dir / "SHARED/varn.asc"));
  std::string written(4096, '\0');
  const ssize_t size = pread(last_weeks, written.data(), written.size(), 0);
  close(last_weeks);
  written.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
  EXPECT_EQ(written, clean.displays[1]);
  EXPECT_EQ(ReadFile(dir / "SHARED/varn.ans"), clean.displays[0]);
  EXPECT_NE(
      run.program().ErrorOutput().find(
          "darudazo: SHARED/varn.asc: the ASCII display list is written in place at the end of the run, "
          "not replaced by a rename: its directory does not let this user replace it"),
      std::string::npos)
      << run.program().ErrorOutput();
  EXPECT_TRUE(TemporariesIn(dir / "SHARED").empty());
}

// Run as root, a link that a third user put at the display list's name in
// a directory like /tmp is never followed onto a file that only root may
// write: the list is not created, and the lists are off.
TEST(DisplayListBehindALink, OfAThirdUserIsNotFollowedByRoot) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "not root: cannot make a link of another user";
  }
  TempDir dir;
  PrepareBoard(dir, "ASCIIPATH SHARED\\varn.asc\n");
  WriteFile(dir / "NODES.FIF", kNodelistStart + kNodelistEnd);
  WriteFile(dir / "ROOTONLY", "root's own");
  ASSERT_EQ(chmod((dir / "ROOTONLY").c_str(), 0600), 0);
  fs::create_directories(dir / "SHARED");
  ASSERT_EQ(chmod((dir / "SHARED").c_str(), 01777), 0);
  fs::create_symlink(dir / "ROOTONLY", dir / "SHARED/varn.asc");
  ASSERT_EQ(lchown((dir / "SHARED/varn.asc").c_str(), kOtherUser, kOtherUser), 0);

  const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
  EXPECT_NE(outcome.console.find("\nProblem creating ASCII files\n"), std::string::npos) << outcome.console;
  EXPECT_EQ(
      outcome.error_output,
      "darudazo: SHARED/varn.asc: cannot create the ASCII display list: a symbolic link of another user, "
      "which is not followed; the display lists are off for this run\n");
  EXPECT_EQ(ReadFile(dir / "ROOTONLY"), "root's own");
  EXPECT_TRUE(fs::is_symlink(dir / "SHARED/varn.asc"));
  EXPECT_EQ(ReadFile(dir / "DATA/bbslist.bbs").size(), 4 * 345u);
}

// A list with a second hard link (another node's copy) is written in place,
// so that both names show this week's list; a link that the sysop keeps
// stays a link. Each says so on the standard error.
TEST(DisplayListWrittenInPlace, EveryNameShowsThisWeeksList) {
  const CleanRun clean("", {"varn.ans", "varn.asc"});
  struct Case {
    std::string title;
    std::function<void(const TempDir&)> prepare;
    std::string other_name;  // shows the ASCII list too
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a second hard link",
       [](const TempDir& dir) {
         fs::create_directories(dir / "NODE2");
         fs::create_hard_link(dir / "varn.asc", dir / "NODE2/varn.asc");
       },
       "NODE2/varn.asc", "it has more than one name (hard links), and each is to show this week's list"},
      {"a link the sysop keeps",
       [](const TempDir& dir) {
         fs::create_directories(dir / "LISTS");
         fs::rename(dir / "varn.asc", dir / "LISTS/nodes.asc");
         fs::create_symlink("LISTS/nodes.asc", dir / "varn.asc");
       },
       "LISTS/nodes.asc", "it is a symbolic link, which stays as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    PrepareBoard(dir, "");
    WriteFile(dir / "NODES.FIF", kNodelistStart + kNodelistEnd);
    WriteFile(dir / "varn.ans", kLastAnsi);
    WriteFile(dir / "varn.asc", kLastAscii);
    c.prepare(dir);
    const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    EXPECT_EQ(ReadFile(dir / "varn.asc"), clean.displays[1]);
    EXPECT_EQ(ReadFile(dir / c.other_name), clean.displays[1]);
    EXPECT_EQ(ReadFile(dir / "varn.ans"), clean.displays[0]);
    EXPECT_EQ(outcome.error_output,
              "darudazo: varn.asc: the ASCII display list is written in place at the end of the run, not "
              "replaced by a rename: " +
                  c.why + "\n");
    EXPECT_TRUE(TemporariesIn(dir.path()).empty());
  }
}

// A list that some user may read by an ACL of its own: this week's list
// takes its place by the rename and keeps the ACL.
TEST(DisplayListWithAnAcl, KeepsTheAclThroughTheRename) {
  const CleanRun clean("", {"varn.ans", "varn.asc"});
  TempDir dir;
  PrepareBoard(dir, "");
  WriteFile(dir / "NODES.FIF", kNodelistStart + kNodelistEnd);
  WriteFile(dir / "varn.asc", kLastAscii);
  const std::string list = (dir / "varn.asc").string();
  if (std::system(("setfacl -m u:nobody:r " + list + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "setfacl cannot set an ACL here";
  }
  auto acl = [&list] {
    const std::string listing = (fs::path(list).parent_path() / "acl.txt").string();
    EXPECT_EQ(std::system(("getfacl -cp " + list + " > " + listing).c_str()), 0);
    return ReadFile(listing);
  };
  const std::string before = acl();
  ASSERT_NE(before.find("user:nobody:r--"), std::string::npos) << before;
  struct stat last_week;
  ASSERT_EQ(stat(list.c_str(), &last_week), 0);

  const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_EQ(ReadFile(dir / "varn.asc"), clean.displays[1]);
  struct stat this_week;
  ASSERT_EQ(stat(list.c_str(), &this_week), 0);
  EXPECT_NE(this_week.st_ino, last_week.st_ino) << "not replaced by the rename";
  EXPECT_EQ(acl(), before);
}

// However a run stops in the middle of its nodes, last week's display
// lists stay byte for byte, whether they would have been replaced by a
// rename or written in place, and no temporary is left.
TEST(DisplayListsOfAStoppedRun, AreLastWeeksByteForByte) {
  struct StopCase {
    std::string title;
    int signal;  // 0: the file-size limit
    int exit_code;
  };
  const std::vector<StopCase> stops = {
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"a break", SIGINT, 255},
      {"the file-size limit", 0, 101},
  };
  for (bool in_place : {false, true}) {
    for (const StopCase& stop : stops) {
      SCOPED_TRACE(stop.title + (in_place ? ", written in place" : ", replaced by rename"));
      TempDir dir;
      PrepareBoard(dir, "");
      WriteFile(dir / "varn.ans", kLastAnsi);
      WriteFile(dir / "varn.asc", kLastAscii);
      if (in_place) {
        fs::create_directories(dir / "NODE2");
        fs::create_hard_link(dir / "varn.ans", dir / "NODE2/varn.ans");
        fs::create_hard_link(dir / "varn.asc", dir / "NODE2/varn.asc");
      }
      std::optional<int> exit_code;
      if (stop.signal == 0) {
        WriteFile(dir / "NODES.FIF", kNodelistStart + kNodelistEnd);
        ProgramStart start(dir.path());
        start.variables = kVarn;
        start.file_size_limit = fs::file_size(dir / "DATA/bbslist.bbs");
        RunningProgram program(start);
        program.CloseInput();
        exit_code = program.WaitForExit(10s);
      } else {
        FedRun run(dir);
        ASSERT_TRUE(run.WaitAtTheHub()) << run.program().Console();
        run.program().Signal(stop.signal);
        // A break is seen at the next console line: the next hub's.
        if (stop.signal == SIGINT) {
          run.Feed(Dos("Hub,200,Hub_Two,Munich,Hub_Sysop,49-89-200,9600,CM\n"));
        }
        exit_code = run.program().WaitForExit(10s);
      }
      EXPECT_EQ(exit_code, std::optional<int>(stop.exit_code));
      for (const char* name : {"varn.ans", "NODE2/varn.ans"}) {
        if (fs::exists(dir / name)) {
          EXPECT_TRUE(ReadFile(dir / name) == kLastAnsi) << name << ": " << ReadFile(dir / name);
        }
      }
      for (const char* name : {"varn.asc", "NODE2/varn.asc"}) {
        if (fs::exists(dir / name)) {
          EXPECT_TRUE(ReadFile(dir / name) == kLastAscii) << name << ": " << ReadFile(dir / name);
        }
      }
      EXPECT_TRUE(TemporariesIn(dir.path()).empty());
    }
  }
}

// In a run on a disk in memory: a full disk while a display list is
// written, a failed sync of one, a run-time error of the BBS list or of
// the nodelist, a break: both display lists byte for byte last week's, no
// temporary, nothing open.
TEST(DisplayListsOfAStoppedRun, AreLastWeeksOnADiskInMemory) {
  using Fault = platform::FaultInjectingDisk::Fault;
  struct StopCase {
    std::string title;
    std::string kind;  // the operation failed, its first with `path`
    std::string path;
    platform::ErrorNumber error;
    Fault fault;
    int exit_code;
  };
  const std::vector<StopCase> stops = {
      {"disk full in the ASCII list", "write", "varn.$as", platform::kDiskWriteError, Fault::kShortWrite,
       101},
      {"disk full in the ANSI list written in place", "write", "varn.ans", platform::kDiskWriteError,
       Fault::kShortWrite, 101},
      {"a failed sync of the ANSI list", "sync", "varn.$an", platform::kDiskWriteError, Fault::kError, 101},
      {"an append to the BBS list", "append", "DATA\\bbslist.bbs", 29, Fault::kError, 29},
      {"a read of the nodelist", "read", "NODES.FIF", 30, Fault::kError, 30},
      {"a break while the nodelist is read", "read", "NODES.FIF", platform::kAccessDenied,
       Fault::kInterruption, 255},
  };
  for (const StopCase& stop : stops) {
    SCOPED_TRACE(stop.title);
    const bool in_place = stop.title.find("in place") != std::string::npos;
    testing_support::BoardFiles files = {
        {"darudazo.cfg", Dos("MYNET 512\nNODELIST NODES.FIF\n")},
        {"DATA\\bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11)},
        {"DATA\\config.bbs", BbsConfigBytes(1)},
        {"NODES.FIF", kNodelistStart + kNodelistEnd},
        {"varn.ans", kLastAnsi},
        {"varn.asc", kLastAscii},
    };
    auto board = [&] {
      platform::MemoryDisk disk = testing_support::BoardDisk(files);
      if (in_place) {
        disk.AddHardLink("varn.ans", "NODE2\\varn.ans");
      }
      return disk;
    };
    // The operation to fail, found in a run without the fault.
    std::uint64_t point = 0;
    {
      platform::MemoryDisk disk = board();
      platform::FaultInjectingDisk faults(disk);
      platform::MemoryTerminal terminal;
      platform::FixedClock clock(testing_support::kSomeWednesday);
      platform::MapEnvironment environment(std::map<std::string, std::string, std::less<>>{{"VARN", "DATA"}});
      platform::Host host{faults, terminal, clock, environment};
      ASSERT_EQ(driver::RunProgram(host), 0) << terminal.text();
      for (std::size_t i = 0; i < faults.operations().size() && point == 0; ++i) {
        if (faults.operations()[i].kind == stop.kind && faults.operations()[i].path == stop.path) {
          point = i + 1;
        }
      }
      ASSERT_NE(point, 0u) << "no " << stop.kind << " of " << stop.path;
    }
    platform::MemoryDisk disk = board();
    platform::FaultInjectingDisk faults(disk);
    faults.FailAt(point, stop.error, stop.fault);
    platform::MemoryTerminal terminal;
    // An interrupted call is what the arrival of a break does.
    if (stop.fault == Fault::kInterruption) {
      faults.WhenFired([&terminal] { terminal.BreakNow(); });
    }
    platform::FixedClock clock(testing_support::kSomeWednesday);
    platform::MapEnvironment environment(std::map<std::string, std::string, std::less<>>{{"VARN", "DATA"}});
    platform::Host host{faults, terminal, clock, environment};
    EXPECT_EQ(driver::RunProgram(host), stop.exit_code) << terminal.text();
    EXPECT_TRUE(faults.fault_fired());
    EXPECT_TRUE(disk.Content("varn.ans") == kLastAnsi) << disk.Content("varn.ans");
    EXPECT_TRUE(disk.Content("varn.asc") == kLastAscii) << disk.Content("varn.asc");
    if (in_place) {
      EXPECT_TRUE(disk.Content("NODE2\\varn.ans") == kLastAnsi);
    }
    std::vector<std::string> names = {"DATA", "NODES.FIF", "darudazo.cfg", "varn.ans", "varn.asc"};
    if (in_place) {
      names.insert(names.begin() + 1, "NODE2");
    }
    EXPECT_EQ(disk.ListDirectory("").value(), names);
    EXPECT_EQ(disk.open_count(), 0u);
  }
}

}  // namespace
