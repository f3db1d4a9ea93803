// darudazo --dry-run on boards of every kind, as its own process: its
// console is the run's, byte for byte, its notes are the run's, it leaves
// every file and directory of the board as it found them (bytes, mode,
// owner, size, the times of the last change of bytes and of the inode; the
// time of the last read aside, which the file system may set on a read),
// and its report tells exactly what the run then does: the records it
// takes back and appends, the display lists it writes, the exit code. And
// its lock of the list is shared: it waits for a run that holds the list,
// and a run waits for it only while it reads.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "program_test_support.h"
#include "screen/display_view.h"
#include "shared/list_record.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kRecordSize = 345;
constexpr uid_t kRunUser = 65534;
constexpr gid_t kRunGroup = 65534;
const fs::path kSample = fs::path(DARUDAZO_SOURCE_DIR) / "sample";
constexpr std::string_view kReportStart = "\nDry run: nothing on the disk was changed.";

// Everything of the board that a run could change, entry by entry: the
// kind, mode, owner, size, links, inode and the times of the last change of
// bytes and of the inode, and the bytes of every file.
std::map<std::string, std::string> Snapshot(const fs::path& board) {
  std::map<std::string, std::string> entries;
  auto add = [&entries, &board](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    std::string shown = "mode " + std::to_string(info.st_mode) + " owner " + std::to_string(info.st_uid) +
                        ":" + std::to_string(info.st_gid) + " size " + std::to_string(info.st_size) +
                        " links " + std::to_string(info.st_nlink) + " inode " + std::to_string(info.st_ino) +
                        " mtime " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + " ctime " +
                        std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (S_ISREG(info.st_mode)) {
      shown += " bytes " + ReadFile(path);
    } else if (S_ISLNK(info.st_mode)) {
      shown += " to " + fs::read_symlink(path).string();
    }
    entries[fs::relative(path, board).string()] = shown;
  };
  add(board);
  for (const auto& entry : fs::recursive_directory_iterator(board)) {
    add(entry.path());
  }
  return entries;
}

// The lines of the map that differ, for a failure's message.
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [name, shown] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      text += name + ": gone\n";
    } else if (it->second != shown) {
      text += name + ": " + shown.substr(0, 200) + "\n  now " + it->second.substr(0, 200) + "\n";
    }
  }
  for (const auto& [name, shown] : after) {
    if (before.count(name) == 0) {
      text += name + ": new\n";
    }
  }
  return text;
}

// A run of the built program in the board, as `user` when given.
Outcome RunIn(const fs::path& board, const Variables& variables, const std::vector<std::string>& arguments,
              std::optional<ProgramStart::User> user = std::nullopt) {
  ProgramStart start(board);
  start.variables = variables;
  start.arguments = arguments;
  start.user = user;
  RunningProgram program(start);
  program.CloseInput();
  Outcome outcome;
  outcome.exit_code = program.WaitForExit(2min).value_or(-1);
  outcome.console = program.Console();
  outcome.error_output = program.ErrorOutput();
  return outcome;
}

// One row of the report's table of records: number, address, name, phone.
struct ShownRecord {
  std::int64_t number = 0;
  std::string address;
  std::string name;
  std::string phone;
  friend bool operator==(const ShownRecord&, const ShownRecord&) = default;
};

void PrintTo(const ShownRecord& record, std::ostream* out) {
  *out << record.number << " " << record.address << " | " << record.name << " | " << record.phone;
}

// What the report says, read back from its text.
struct Report {
  bool found = false;
  std::optional<std::uint64_t> records_taken_back;
  std::vector<ShownRecord> appended;
  std::map<std::string, std::uint64_t> display_list_sizes;  // by path
  std::vector<std::string> other_lines;
  std::optional<int> exit_code;
};

Report ReadReport(const std::string& console, const std::string& real_console) {
  Report report;
  if (!console.starts_with(real_console) || !console.substr(real_console.size()).starts_with(kReportStart)) {
    return report;
  }
  report.found = true;
  static const std::regex kTakenBack(R"(  take back (\d+) records? (and a cut one )?at the end of .*)");
  static const std::regex kRow(R"(\s+(\d+)  (\S+)\s+(.*?)\s{2,}(\S+))");
  static const std::regex kDisplayList(R"(  write the (ANSI|ASCII) display list (.*) \((\d+) bytes?\))");
  static const std::regex kExit(R"(  and end with exit code (\d+)\.)");
  std::smatch match;
  bool in_table = false;
  for (const std::string& line : SplitLines(console.substr(real_console.size() + kReportStart.size()))) {
    if (in_table && line.starts_with("      ")) {
      if (std::regex_match(line, match, kRow)) {
        report.appended.push_back({std::stoll(match[1]), match[2], match[3], match[4]});
      }
      continue;
    }
    in_table = false;
    if (std::regex_match(line, match, kTakenBack)) {
      report.records_taken_back = std::stoull(match[1]);
    } else if ((line.starts_with("  append ") || line.starts_with("  create ")) && line.ends_with(":")) {
      in_table = true;
    } else if (std::regex_match(line, match, kDisplayList)) {
      report.display_list_sizes[match[2]] = std::stoull(match[3]);
    } else if (std::regex_match(line, match, kExit)) {
      report.exit_code = std::stoi(match[1]);
    } else if (line.starts_with("  ")) {
      report.other_lines.push_back(line.substr(2));
    }
  }
  return report;
}

std::string Field(const std::string& record, shared::StringField field) {
  shared::BbsListRecord bytes{};
  std::copy_n(record.begin(), kRecordSize, bytes.begin());
  return shared::GetField(bytes, field);
}

// A board to try: its files, and how the run is started on it.
struct BoardCase {
  std::string title;
  std::function<void(const fs::path&)> make;
  Variables variables = {{"VARN", "data"}};
  // The run must append or take back records: the report has something
  // to show.
  bool changes_the_list = true;
  bool as_another_user = false;
  // What the report is to list besides the list and the display lists.
  std::vector<std::string> other_lines = {};
};

void CopySample(const fs::path& board) {
  for (const char* name : {"darudazo.cfg", "nodes/NODELIST.099", "data/config.bbs", "data/bbslist.bbs"}) {
    WriteFile(board / name, ReadFile(kSample / name));
  }
}

// A net of `systems` systems (every fourth without CM), and the list's old
// records before it.
std::string NetText(int net, int systems) {
  std::string text =
      ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
      "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
      "Host," +
      std::to_string(net) + ",Net_Host,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= systems; ++i) {
    const std::string n = std::to_string(i);
    text += "," + n + ",System_" + n + ",Munich,Sysop_" + n + ",49-89-" + std::to_string(200000 + i) +
            ",9600," + (i % 4 == 0 ? "XA" : "CM,XA,V32B") + "\n";
  }
  return text;
}

std::string OldRecords() {
  return ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
         ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22);
}

// The nodelist of the killed run's board: 100 systems, more than one write
// of records takes.
std::string KilledRunsNodelist() { return Dos(NetText(512, 100) + ";\n") + "\x1A"; }

// A run killed with SIGKILL once it has appended its first records: it
// leaves its journal and its display lists' temporaries behind. Its
// nodelist is a FIFO fed up to the end of the net, held open, then
// replaced by the whole list.
void LeaveAKilledRun(const fs::path& board) {
  WriteFile(board / "data/bbslist.bbs", OldRecords());
  WriteFile(board / "data/config.bbs", BbsConfigBytes());
  WriteFile(board / "varn.ans", "last week's ANSI list");
  WriteFile(board / "darudazo.cfg", Dos("NODELIST NODES.FIF\nMYNET 512\nLISTNONCM\n"));
  ASSERT_EQ(mkfifo((board / "NODES.FIF").c_str(), 0666), 0);
  const int writer = open((board / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string text = KilledRunsNodelist();
  const std::string without_end = text.substr(0, text.find("\r\n;\r\n") + 2);
  ASSERT_EQ(write(writer, without_end.data(), without_end.size()), static_cast<ssize_t>(without_end.size()));
  {
    ProgramStart start(board);
    start.variables = {{"VARN", "data"}};
    RunningProgram program(start);
    program.CloseInput();
    ASSERT_TRUE(WaitForSize(board / "data/bbslist.bbs", OldRecords().size() + 64 * kRecordSize))
        << program.Console() << program.ErrorOutput();
    program.Signal(SIGKILL);
    ASSERT_TRUE(program.WaitForExit(10s).has_value());
  }
  close(writer);
  fs::remove(board / "NODES.FIF");
  WriteFile(board / "NODES.FIF", text);
  ASSERT_TRUE(fs::exists(board / "data/bbslist.jnl"));
}

// A weekday's day number within the last 14 days that is neither of the
// two Fridays the run looks for first: today, or yesterday on a Friday.
std::string DailyNumber() {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  if (today.tm_wday == 5) {
    now -= 24 * 60 * 60;
    localtime_r(&now, &today);
  }
  const std::string number = std::to_string(today.tm_yday + 1);
  return std::string(3 - number.size(), '0') + number;
}

const std::vector<BoardCase>& BoardCases() {
  static const std::vector<BoardCase> kCases = {
      {"the sample board", CopySample},
      {"UNPACK, a zipped nodelist named outright",
       [](const fs::path& board) {
         WriteFile(board / "data/bbslist.bbs", OldRecords());
         WriteFile(board / "data/config.bbs", BbsConfigBytes());
         WriteFile(
             board / "nodes/NODELIST.ZIP",
             MakeArchive(archive_kinds::kZip, {{"NODELIST.099", Dos(NetText(512, 12) + ";\n") + "\x1A"}}));
         WriteFile(board / "darudazo.cfg", Dos("NODEPATH nodes\nNODELIST NODELIST.ZIP\nMYNET 512\nUNPACK\n"));
       }},
      {"NEWEST, a daily list of the last 14 days",
       [](const fs::path& board) {
         WriteFile(board / "data/config.bbs", BbsConfigBytes());
         WriteFile(board / "nodes" / ("Z2DAILY." + DailyNumber()), Dos(NetText(512, 7) + ";\n") + "\x1A");
         WriteFile(board / "darudazo.cfg", Dos("NODEPATH nodes\nNODELIST Z2DAILY.???\nMYNET 512\nNEWEST\n"));
       }},
      {"WHOLENET, a list of today, a list already holding systems of the net",
       [](const fs::path& board) {
         WriteFile(board / "data/bbslist.bbs",
                   OldRecords() + ListRecordBytes("System 3", "Sysop 3", "49-89-200003", 0x33));
         WriteFile(board / "data/config.bbs", BbsConfigBytes());
         WriteFile(board / "nodes/NODELIST.099",
                   Dos(NetText(512, 9) + "Host,513,Next,Town,Op,1-2-3,9600,CM\n"));
         WriteFile(board / "darudazo.cfg",
                   Dos("NODEPATH nodes\nNODELIST NODELIST.099\nMYNET 512\nWHOLENET\n"));
       }},
      {"a stop after records were written: the zipped nodelist is damaged after the net",
       [](const fs::path& board) {
         WriteFile(board / "data/bbslist.bbs", OldRecords());
         WriteFile(board / "data/config.bbs", BbsConfigBytes());
         // More systems than one write takes, then nets enough that the
         // damage is met only once the net is read, when the scan reads the
         // member to its end.
         std::string text = NetText(512, 100) + ";\n";
         for (int net = 60000; text.size() < 3000000; ++net) {
           text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) + ",Town,Sysop,49-1-" +
                   std::to_string(net) + ",9600,CM\n";
           for (int node = 1; node <= 20; ++node) {
             text += "," + std::to_string(node) + ",Node_" + std::to_string(net * 100 + node) +
                     ",Town,Sysop,49-" + std::to_string(net) + "-" + std::to_string(1000 + node) +
                     ",9600,CM\n";
           }
         }
         std::string zip = MakeArchive(archive_kinds::kZip, {{"NODELIST.099", Dos(text) + "\x1A"}});
         for (std::size_t i = zip.size() / 2; i < zip.size() / 2 + 64; ++i) {
           zip[i] = static_cast<char>(zip[i] ^ 0x5A);
         }
         WriteFile(board / "nodes/NODELIST.ZIP", zip);
         WriteFile(board / "darudazo.cfg", Dos("NODEPATH nodes\nNODELIST NODELIST.ZIP\nMYNET 512\nUNPACK\n"));
       },
       {{"VARN", "data"}},
       false},
      {"a journal and temporaries left by a killed run",
       LeaveAKilledRun,
       {{"VARN", "data"}},
       true,
       false,
       {"remove data/bbslist.jnl"}},
      {"no list yet, and a display list with a second name",
       [](const fs::path& board) {
         WriteFile(board / "data/config.bbs", BbsConfigBytes());
         WriteFile(board / "nodes/NODELIST.099", Dos(NetText(512, 3) + ";\n") + "\x1A");
         WriteFile(board / "varn.asc", "last week's");
         fs::create_hard_link(board / "varn.asc", board / "copy.asc");
         WriteFile(board / "darudazo.cfg", Dos("NODEPATH nodes\nNODELIST NODELIST.099\nMYNET 512\n"));
       }},
      {"a read-only data directory",
       [](const fs::path& board) {
         CopySample(board);
         fs::permissions(board / "data", fs::perms(0555));
       },
       {{"VARN", "data"}},
       false,
       true},
  };
  return kCases;
}

// Every board: the dry run, then the real run on the same files.
TEST(DryRun, ShowsTheRunsConsoleChangesNothingAndReportsWhatTheRunThenDoes) {
  for (const BoardCase& c : BoardCases()) {
    SCOPED_TRACE(c.title);
    TempDir board;
    c.make(board.path());
    if (HasFatalFailure()) {
      return;
    }
    std::optional<ProgramStart::User> user;
    if (c.as_another_user && geteuid() == 0) {
      // Root passes every permission check: the board is the run user's.
      user = ProgramStart::User{kRunUser, kRunGroup};
      fs::permissions(board.path(), fs::perms(0755));
      for (const auto& entry : fs::recursive_directory_iterator(board.path())) {
        ASSERT_EQ(lchown(entry.path().c_str(), kRunUser, kRunGroup), 0);
      }
      ASSERT_EQ(lchown(board.path().c_str(), kRunUser, kRunGroup), 0);
    }
    const std::string list_before = ReadFile(board / "data/bbslist.bbs");
    const auto before = Snapshot(board.path());
    const Outcome dry = RunIn(board.path(), c.variables, {"--dry-run"}, user);
    EXPECT_EQ(Differences(before, Snapshot(board.path())), "") << "the dry run changed the board";

    const Outcome real = RunIn(board.path(), c.variables, {}, user);
    EXPECT_EQ(dry.exit_code, real.exit_code);
    EXPECT_EQ(dry.error_output, real.error_output);
    const Report report = ReadReport(dry.console, real.console);
    ASSERT_TRUE(report.found) << "the dry run's console is not the run's and a report:\n"
                              << dry.console << "\nthe run's:\n"
                              << real.console;
    EXPECT_EQ(report.exit_code, std::optional<int>(real.exit_code)) << dry.console;

    // The records: those the run took back, and those it appended, with
    // the numbers they have in the list.
    const std::string list_after = ReadFile(board / "data/bbslist.bbs");
    const std::size_t kept = report.appended.empty()
                                 ? list_after.size() / kRecordSize
                                 : static_cast<std::size_t>(report.appended.front().number - 1);
    std::vector<ShownRecord> appended;
    for (std::size_t at = kept * kRecordSize; at + kRecordSize <= list_after.size(); at += kRecordSize) {
      const std::string record = list_after.substr(at, kRecordSize);
      appended.push_back({static_cast<std::int64_t>(at / kRecordSize + 1), Field(record, shared::kAddress),
                          Field(record, shared::kName), Field(record, shared::kPhone)});
    }
    EXPECT_EQ(report.appended, appended) << dry.console;
    EXPECT_EQ(list_after.substr(0, kept * kRecordSize), list_before.substr(0, kept * kRecordSize));
    const std::uint64_t taken_back =
        list_before.size() / kRecordSize - std::min(kept, list_before.size() / kRecordSize);
    EXPECT_EQ(report.records_taken_back.value_or(0), taken_back) << dry.console;
    EXPECT_EQ(!appended.empty() || taken_back > 0, c.changes_the_list) << dry.console;

    // The display lists, with the sizes the run gives them.
    for (const auto& [path, size] : report.display_list_sizes) {
      EXPECT_EQ(ReadFile(board / path).size(), size) << path;
    }
    if (real.exit_code == 0) {
      EXPECT_EQ(report.display_list_sizes.size(), 2u) << dry.console;
    }
    for (const std::string& line : c.other_lines) {
      EXPECT_NE(std::find(report.other_lines.begin(), report.other_lines.end(), line),
                report.other_lines.end())
          << line << " is not in\n"
          << dry.console;
    }
    if (c.as_another_user) {
      fs::permissions(board / "data", fs::perms(0755));
    }
  }
}

// The temporaries that the killed run left are what the run then removes,
// and the dry run says so, name by name.
TEST(DryRun, ReportsTheTemporariesThatTheRunRemoves) {
  TempDir board;
  LeaveAKilledRun(board.path());
  std::vector<std::string> temporaries;
  for (const auto& entry : fs::directory_iterator(board.path())) {
    if (entry.path().filename().string().find('$') != std::string::npos) {
      temporaries.push_back(entry.path().filename().string());
    }
  }
  ASSERT_FALSE(temporaries.empty());
  const Outcome dry = RunIn(board.path(), {{"VARN", "data"}}, {"-n"});
  EXPECT_EQ(dry.exit_code, 0) << dry.error_output;
  for (const std::string& name : temporaries) {
    EXPECT_NE(dry.console.find("\n  remove " + name + "\n"), std::string::npos) << name << ":\n"
                                                                                << dry.console;
  }
  const Outcome real = RunIn(board.path(), {{"VARN", "data"}}, {});
  ASSERT_EQ(real.exit_code, 0);
  for (const std::string& name : temporaries) {
    EXPECT_FALSE(fs::exists(board / name)) << name;
  }
}

// --show-lists shows each display list after the report as the viewer
// shows it (to a pipe: without colours), with the bytes the run writes.
TEST(DryRun, ShowListsShowsTheDisplayListsAsTheViewerDoes) {
  TempDir board;
  CopySample(board.path());
  const Outcome dry = RunIn(board.path(), {{"VARN", "data"}}, {"--dry-run", "--show-lists"});
  const Outcome plain = RunIn(board.path(), {{"VARN", "data"}}, {"--dry-run"});
  ASSERT_EQ(dry.exit_code, 0);
  ASSERT_TRUE(dry.console.starts_with(plain.console));
  ASSERT_EQ(RunIn(board.path(), {{"VARN", "data"}}, {}).exit_code, 0);
  EXPECT_EQ(dry.console.substr(plain.console.size()),
            "\nThe ANSI display list varn.ans, as a caller sees it:\n" +
                screen::RenderDisplayList(ReadFile(board / "varn.ans"), screen::AnsiSequences::kDropped) +
                "\nThe ASCII display list varn.asc, as a caller sees it:\n" +
                screen::RenderDisplayList(ReadFile(board / "varn.asc"), screen::AnsiSequences::kDropped));
}

// The nodelist of a run that the test holds at its Host line: a FIFO in
// the run's directory, fed up to there.
class HeldNodelist {
 public:
  HeldNodelist(const fs::path& directory, const std::string& text)
      : rest_(text.substr(text.find('\n', text.find("Host,")) + 1)) {
    EXPECT_EQ(mkfifo((directory / "NODES.FIF").c_str(), 0666), 0);
    writer_ = open((directory / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
    Feed(text.substr(0, text.size() - rest_.size()));
  }
  ~HeldNodelist() { close(writer_); }
  HeldNodelist(const HeldNodelist&) = delete;
  HeldNodelist& operator=(const HeldNodelist&) = delete;

  void Release() { Feed(rest_); }

 private:
  void Feed(const std::string& bytes) {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string rest_;
  int writer_ = -1;
};

// Two runs on one data directory, each in a directory of its own: the one
// held reads a FIFO, the other its own copy of the nodelist.
struct SharedData {
  SharedData() {
    WriteFile(tree / "DATA/bbslist.bbs", OldRecords());
    WriteFile(tree / "DATA/config.bbs", BbsConfigBytes());
    for (const char* run : {"HELD", "FREE"}) {
      WriteFile(tree / run / "darudazo.cfg", Dos("NODELIST NODES.FIF\nMYNET 512\n"));
    }
    WriteFile(tree / "FREE/NODES.FIF", nodelist);
  }
  TempDir tree;
  const std::string nodelist = Dos(NetText(512, 6) + ";\n") + "\x1A";
};

constexpr std::string_view kHostLine = "Adding systems, this may take a few seconds";

// A dry run while a run holds the list waits for it, and then reports on
// the list as that run left it: its systems are listed already.
TEST(DryRun, WaitsForARunThatHoldsTheListAndReportsOnTheListItLeft) {
  SharedData data;
  HeldNodelist held(data.tree / "HELD", data.nodelist);
  ProgramStart start(data.tree / "HELD");
  start.variables = {{"VARN", "..\\DATA"}};
  RunningProgram real(start);
  real.CloseInput();
  ASSERT_TRUE(real.WaitForConsole(kHostLine, 10s)) << real.Console() << real.ErrorOutput();

  ProgramStart dry_start(data.tree / "FREE");
  dry_start.variables = {{"VARN", "..\\DATA"}};
  dry_start.arguments = {"--dry-run"};
  RunningProgram dry(dry_start);
  dry.CloseInput();
  ASSERT_TRUE(dry.WaitForErrorOutput("darudazo: waiting for another run", 10s)) << dry.ErrorOutput();
  EXPECT_FALSE(dry.WaitForExit(300ms).has_value());
  held.Release();
  ASSERT_EQ(real.WaitForExit(10s), std::optional<int>(0)) << real.ErrorOutput();
  ASSERT_EQ(dry.WaitForExit(10s), std::optional<int>(0)) << dry.ErrorOutput();
  const std::string list = ReadFile(data.tree / "DATA/bbslist.bbs");
  const std::size_t records = list.size() / kRecordSize;
  EXPECT_NE(dry.Console().find(std::to_string(records) + " different systems already listed"),
            std::string::npos)
      << dry.Console();
  // Weekly: the first system is listed, so nothing is appended.
  EXPECT_EQ(dry.Console().find("  append "), std::string::npos) << dry.Console();
  EXPECT_EQ(ReadFile(data.tree / "DATA/bbslist.bbs"), list);
}

// A run waits for a dry run only while the dry run reads; two dry runs do
// not wait for each other.
TEST(DryRun, ARunWaitsForADryRunOnlyWhileItReadsAndDryRunsShareTheList) {
  SharedData data;
  HeldNodelist held(data.tree / "HELD", data.nodelist);
  ProgramStart start(data.tree / "HELD");
  start.variables = {{"VARN", "..\\DATA"}};
  start.arguments = {"--dry-run"};
  RunningProgram dry(start);
  dry.CloseInput();
  ASSERT_TRUE(dry.WaitForConsole(kHostLine, 10s)) << dry.Console() << dry.ErrorOutput();

  const Outcome beside = RunIn(data.tree / "FREE", {{"VARN", "..\\DATA"}}, {"--dry-run"});
  EXPECT_EQ(beside.exit_code, 0);
  EXPECT_EQ(beside.error_output.find("waiting"), std::string::npos) << beside.error_output;

  ProgramStart real_start(data.tree / "FREE");
  real_start.variables = {{"VARN", "..\\DATA"}};
  RunningProgram real(real_start);
  real.CloseInput();
  ASSERT_TRUE(real.WaitForErrorOutput("darudazo: waiting for another run", 10s)) << real.ErrorOutput();
  EXPECT_EQ(ReadFile(data.tree / "DATA/bbslist.bbs"), OldRecords());
  held.Release();
  ASSERT_EQ(dry.WaitForExit(10s), std::optional<int>(0)) << dry.ErrorOutput();
  ASSERT_EQ(real.WaitForExit(10s), std::optional<int>(0)) << real.ErrorOutput();
  EXPECT_EQ(ReadFile(data.tree / "DATA/bbslist.bbs").size(), OldRecords().size() + 6 * kRecordSize);
}

}  // namespace
}  // namespace testing_support
