// Whole runs in which one file operation fails: for every operation of a run
// that touches every file, a run of its own in which exactly that operation
// fails. Whatever fails, the run must end the way the program's rules say,
// show nothing after its stop, leave last week's display lists byte for
// byte, and leave the BBS list with its old records and whole new ones
// only.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run.h"
#include "platform/clock.h"
#include "platform/disk/real_disk.h"
#include "platform/disk/temporary_names.h"
#include "platform/environment.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "program_test_support.h"

namespace {

using platform::FaultInjectingDisk;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;

constexpr std::size_t kRecordSize = 345;
// Only the footer of a display list holds this text.
constexpr std::string_view kFooterText = "Press enter to finish view";

// The files and settings of one run.
struct Scenario {
  std::string name;
  std::map<std::string, std::string> files;  // DOS path -> bytes
  std::map<std::string, std::string, std::less<>> variables;
  platform::Date today;
  std::string list_path;
  std::string ansi_path;
  std::string ascii_path;
  // The nodelist is found by the date: when the current issue cannot be
  // opened, last week's serves.
  bool autodetect = false;
};

// A net with three systems to add (one of them without CM, so the display
// lists leave it out) and a hub that is skipped with a console line; the
// nets around it must not be touched.
const std::string kNodelist =
    Dos(";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
        "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
        "Host,511,Net_511,Berlin,Max_Roe,49-30-1000,9600,CM\n"
        ",1,Spree_BBS,Berlin,Ida_Roe,49-30-555111,2400,CM\n"
        "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
        ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
        "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
        ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,2400,XA\n"
        ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,XX,HST,V42B\n"
        ";\n"
        ",10,Past_The_End_BBS,Munich,Tom_Doe,49-89-444444,9600,CM\n") +
    "\x1A";

std::string ExistingList() {
  return ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
         ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22) +
         ListRecordBytes("Castle Gate", "Carl Stein", "49-89-900003", 0x33);
}

Scenario ListedSystemsInDataDirectory() {
  Scenario scenario;
  scenario.name = "existing list in VARN, nodelist named outright";
  scenario.variables = {{"VARN", "DATA"}};
  scenario.today = testing_support::kSomeWednesday;
  scenario.list_path = "DATA\\bbslist.bbs";
  scenario.ansi_path = "DATA\\varn.ans";
  scenario.ascii_path = "DATA\\varn.asc";
  scenario.files = {
      {"darudazo.cfg", Dos("NODELIST NODELIST.099\n"
                           "NODEPATH NODES\n"
                           "MYNET 512\n"
                           "MYZIP 49-89-\n"
                           "ANSIPATH DATA\\varn.ans\n"
                           "ASCIIPATH DATA\\varn.asc\n"
                           "HEADERLINE Systems in our net\n")},
      {"DATA\\bbslist.bbs", ExistingList()},
      {"DATA\\config.bbs", BbsConfigBytes(2)},
      {"DATA\\varn.ans", "\x1B[0;0;36mlast week's ANSI list\r\n"},
      {"DATA\\varn.asc", "last week's ASCII list\r\n"},
      {"NODES\\NODELIST.099", kNodelist},
  };
  return scenario;
}

Scenario NewListWeeklyNodelist() {
  Scenario scenario;
  scenario.name = "new list in the current directory, weekly nodelist";
  // Wednesday 14 April 1993: this week's issue is day 099, last week's 092.
  scenario.today = testing_support::kSomeWednesday;
  scenario.list_path = "bbslist.bbs";
  scenario.ansi_path = "varn.ans";
  scenario.ascii_path = "varn.asc";
  scenario.autodetect = true;
  scenario.files = {
      {"darudazo.cfg", Dos("NODELIST NODELIST.???\nNODEPATH NODES\nMYNET 512\nLISTNONCM\n")},
      {"config.bbs", BbsConfigBytes(1)},
      {"NODES\\NODELIST.099", kNodelist},
      {"NODES\\NODELIST.092", kNodelist},
  };
  return scenario;
}

// What one run left behind.
struct RunResult {
  int exit_code = -1;
  std::string console;
  std::string standard_output;
  std::string notes;  // the standard error
  std::optional<std::string> list;
  std::optional<std::string> ansi;
  std::optional<std::string> ascii;
  std::optional<std::size_t> files_left_open;  // known on the disk in memory only
  bool fault_fired = false;
  std::vector<FaultInjectingDisk::Operation> operations;
  std::vector<std::size_t> console_marks;  // clean runs only
};

// The disk a run's files are on.
enum class DiskKind {
  kMemory,  // fast, and it counts the files left open
  kReal,    // the host's files in a temporary directory of the run's own
};

std::filesystem::path HostPath(const std::filesystem::path& directory, std::string dos_path) {
  std::replace(dos_path.begin(), dos_path.end(), '\\', '/');
  return directory / dos_path;
}

std::optional<std::string> FileOf(const platform::MemoryDisk& disk, const std::string& path) {
  if (!disk.Exists(path)) {
    return std::nullopt;
  }
  return disk.Content(path);
}

std::optional<std::string> FileOf(const std::filesystem::path& directory, const std::string& path) {
  const std::filesystem::path file = HostPath(directory, path);
  if (!std::filesystem::exists(file)) {
    return std::nullopt;
  }
  return testing_support::ReadFile(file);
}

// Runs the scenario, failing operation `fail_at` (0: none) in the way given.
RunResult RunScenario(const Scenario& scenario, DiskKind kind = DiskKind::kMemory, std::uint64_t fail_at = 0,
                      platform::ErrorNumber error = 0,
                      FaultInjectingDisk::Fault fault = FaultInjectingDisk::Fault::kError) {
  platform::MemoryDisk memory;
  std::optional<testing_support::TempDir> directory;
  std::optional<platform::RealDisk> real;
  if (kind == DiskKind::kMemory) {
    for (const auto& [path, bytes] : scenario.files) {
      memory.AddFile(path, bytes);
    }
  } else {
    directory.emplace();
    for (const auto& [path, bytes] : scenario.files) {
      testing_support::WriteFile(HostPath(directory->path(), path), bytes);
    }
    real.emplace(directory->path());
  }
  platform::Disk& disk = real ? static_cast<platform::Disk&>(*real) : memory;
  platform::MemoryTerminal terminal;
  FaultInjectingDisk faults(disk);
  faults.FailAt(fail_at, error, fault);
  // How much the console has shown at each operation: the console that a
  // run stopped at that operation must leave.
  std::vector<std::size_t> console_marks;
  faults.WatchOperations(
      [&](const FaultInjectingDisk::Operation&) { console_marks.push_back(terminal.text().size()); });
  platform::FixedClock clock(scenario.today);
  platform::MapEnvironment environment(scenario.variables);
  platform::Host host{faults, terminal, clock, environment};

  RunResult result;
  result.exit_code = driver::RunProgram(host);
  result.console = terminal.text();
  result.standard_output = terminal.standard_output();
  result.notes = terminal.notes();
  auto file_of = [&](const std::string& path) {
    return real ? FileOf(directory->path(), path) : FileOf(memory, path);
  };
  result.list = file_of(scenario.list_path);
  result.ansi = file_of(scenario.ansi_path);
  result.ascii = file_of(scenario.ascii_path);
  if (!real) {
    result.files_left_open = memory.open_count();
  }
  result.fault_fired = faults.fault_fired();
  result.operations = faults.operations();
  result.console_marks = console_marks;
  return result;
}

// How a run with one failed operation must end.
enum class Ending {
  kFileErrorStop,  // the run-time error report with `number`, the console as it was
  kOwnStop,        // the program's own stop line `line`, exit code 1
  kGoesOn,         // the run finishes; `line`, when given, is added where the operation was
};

struct Expectation {
  Ending ending = Ending::kFileErrorStop;
  platform::ErrorNumber number = 0;
  std::string line;
  // A run that goes on with the same files in the end, and says on the
  // standard error how it got round the failure.
  bool noted = false;
};

// The error each kind of operation is failed with: a different number per
// kind, so that a report shows the number of the failure itself.
platform::ErrorNumber InjectedError(const std::string& kind) {
  if (kind == "open" || kind == "samefile") {
    return platform::kAccessDenied;
  }
  if (kind == "write" || kind == "append" || kind == "truncate") {
    return 29;  // DOS: write fault
  }
  if (kind == "sync") {
    return platform::kDiskWriteError;  // as the host reports a failed flush
  }
  if (kind == "lock") {
    return 33;  // DOS: lock violation
  }
  if (kind == "close") {
    return 31;  // DOS: general failure
  }
  return 30;  // DOS: read fault
}

// The outcome the program's rules give when operation `index` (from 0) of
// the clean run fails with `error`, or is cut short when `short_write`.
Expectation Expected(const Scenario& scenario, const std::vector<FaultInjectingDisk::Operation>& operations,
                     std::size_t index, platform::ErrorNumber error, bool short_write) {
  const FaultInjectingDisk::Operation& operation = operations[index];
  if (short_write) {
    return {Ending::kFileErrorStop, platform::kDiskWriteError, ""};
  }
  const std::string& path = operation.path;
  const std::string ansi_temporary = platform::TemporaryNamesOf(scenario.ansi_path)[0];
  const std::string ascii_temporary = platform::TemporaryNamesOf(scenario.ascii_path)[0];
  const bool temporary = path == ansi_temporary || path == ascii_temporary;
  if (operation.kind == "samefile" && temporary) {
    // A temporary name that cannot be told apart from the other list's
    // temporary is passed over for the next without a word; one that
    // cannot be told apart from the list itself, with a line.
    const bool from_the_list =
        operation.other == scenario.ansi_path || operation.other == scenario.ascii_path;
    return {Ending::kGoesOn, 0, "", from_the_list};
  }
  if (operation.kind == "samefile") {
    // A display list that cannot be told apart from the files of the run is
    // not created.
    if (operation.path == scenario.ansi_path) {
      return {Ending::kGoesOn, 0, "Problem creating ANSI files"};
    }
    return {Ending::kGoesOn, 0, "Problem creating ASCII files"};
  }
  const bool display_list = path == scenario.ansi_path || path == scenario.ascii_path || temporary;
  // What the list's name stands for decides how it is written: when that
  // cannot be told, it cannot be created.
  if (display_list && operation.kind == "kindof") {
    return {Ending::kGoesOn, 0,
            path == scenario.ansi_path ? "Problem creating ANSI files" : "Problem creating ASCII files"};
  }
  // Where a display list cannot be written under its temporary name, or
  // put into place by the rename, it is written in place instead, which
  // leaves the same bytes in the end, with a line that says so.
  if (display_list && (operation.kind == "mayreplace" || operation.kind == "kindofopen" ||
                       operation.kind == "copyattributes" || operation.kind == "rename" ||
                       (operation.kind == "open" && temporary))) {
    return {Ending::kGoesOn, 0, "", true};
  }
  // Whether the nodelist is read from a terminal is asked only for the hint
  // that says what the run waits for: a question the disk cannot answer
  // changes nothing.
  if (path.starts_with("NODES\\") && operation.kind == "kindofopen") {
    return {Ending::kGoesOn, 0, ""};
  }
  // Last week's list, held open for the rename's sake, is closed once it
  // is replaced: nothing is left to go wrong.
  if (display_list && !temporary && operation.kind == "close") {
    return {Ending::kGoesOn, 0, ""};
  }
  // A temporary is locked only against runs beside this one.
  if (temporary && operation.kind == "lock") {
    return {Ending::kGoesOn, 0, ""};
  }
  if (operation.kind != "open" || path.ends_with("bbslist.jnl")) {
    return {Ending::kFileErrorStop, error, ""};
  }

  int opening = 0;  // this is the opening-th open of its file in the run
  for (std::size_t i = 0; i <= index; ++i) {
    if (operations[i].kind == "open" && operations[i].path == operation.path) {
      ++opening;
    }
  }
  if (path == "darudazo.cfg") {
    // First the test that it is there, then the reading of it.
    return {Ending::kOwnStop, 0,
            opening == 1 ? "No Configfile found -- aborting"
                         : "Not found or unable to open: darudazo.cfg aborting"};
  }
  if (path == scenario.list_path && opening == 1) {
    // Only a list that is missing is created. One that is there but will
    // not open is left alone, and the count finds it not open.
    return {Ending::kFileErrorStop, platform::kFileNotOpen, ""};
  }
  if (path == scenario.list_path && operation.mode == platform::OpenMode::kCreateNewReadWrite) {
    return {Ending::kFileErrorStop, platform::kFileNotOpen, ""};
  }
  if (path.ends_with("config.bbs")) {
    return {Ending::kOwnStop, 0, "Not found or unable to open: config.bbs, aborting"};
  }
  if (path == scenario.ansi_path) {
    return {Ending::kGoesOn, 0, "Problem creating ANSI files"};
  }
  if (path == scenario.ascii_path) {
    return {Ending::kGoesOn, 0, "Problem creating ASCII files"};
  }
  if (path.starts_with("NODES\\")) {
    if (opening == 2) {
      return {Ending::kOwnStop, 0, "Not found or unable to open: " + path + ", aborting"};
    }
    if (scenario.autodetect) {
      return {Ending::kGoesOn, 0, ""};  // last week's issue serves
    }
    return {Ending::kOwnStop, 0, "Unable to access: " + path + " -- aborting"};
  }
  return {Ending::kFileErrorStop, error, ""};  // the list, opened again to test or append
}

// A DOS path as the lines on the standard error name it.
std::string HostPathOf(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string Describe(const FaultInjectingDisk::Operation& operation, std::size_t index, bool short_write) {
  return "operation " + std::to_string(index + 1) + ": " + (short_write ? "short " : "") + operation.kind +
         " " + operation.path;
}

// The index of the clean run's commit point, its last sync of the list:
// a run that stops before it leaves the list as it found it.
std::size_t CommitIndex(const Scenario& scenario, const RunResult& clean) {
  std::size_t commit = clean.operations.size();
  for (std::size_t i = 0; i < clean.operations.size(); ++i) {
    if (clean.operations[i].kind == "sync" && clean.operations[i].path == scenario.list_path) {
      commit = i;
    }
  }
  return commit;
}

// A run that did not finish leaves the list as it found it (a list it
// created is gone again); one that got past its commit point leaves what
// the clean run leaves.
void ExpectListAfterStop(const std::optional<std::string>& list, const std::optional<std::string>& original,
                         const std::optional<std::string>& clean, bool past_commit) {
  const std::optional<std::string>& expected = past_commit ? clean : original;
  EXPECT_EQ(list.has_value(), expected.has_value()) << (list ? "a list is left" : "the list is gone");
  // Compared as truth values: the bytes of whole lists make unreadable reports.
  EXPECT_TRUE(list.value_or("") == expected.value_or(""))
      << (past_commit ? "the list is not the clean run's" : "the list is not as the run found it");
}

// True when the clean run had begun to put its display lists in place
// before operation `index`: the first rename of a temporary.
bool PuttingInPlaceBefore(const Scenario& scenario, const RunResult& clean, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    if (clean.operations[i].kind == "rename" && (clean.operations[i].other == scenario.ansi_path ||
                                                 clean.operations[i].other == scenario.ascii_path)) {
      return true;
    }
  }
  return false;
}

// A display list of a stopped run is last week's, byte for byte (none when
// there was none), unless the stop came while the lists were put in place,
// after the list had this week's records for good: then it is last week's
// or this week's, whole.
void ExpectStoppedList(const std::optional<std::string>& list, const std::optional<std::string>& last_weeks,
                       const std::optional<std::string>& clean, bool putting_in_place, const char* which) {
  SCOPED_TRACE(which);
  if (putting_in_place) {
    EXPECT_TRUE(list == last_weeks || list == clean) << "neither last week's nor this week's list";
  } else {
    EXPECT_TRUE(list == last_weeks) << "a stopped run changed last week's list";
  }
}

void ExpectEnding(const Scenario& scenario, const RunResult& clean, std::size_t index,
                  const Expectation& expected, const RunResult& result) {
  const std::string console_then = clean.console.substr(0, clean.console_marks[index]);
  std::optional<std::string> original;
  if (auto it = scenario.files.find(scenario.list_path); it != scenario.files.end()) {
    original = it->second;
  }

  const bool putting_in_place = PuttingInPlaceBefore(scenario, clean, index);
  auto last_weeks = [&scenario](const std::string& path) {
    auto it = scenario.files.find(path);
    return it == scenario.files.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const std::optional<std::string> last_ansi = last_weeks(scenario.ansi_path);
  const std::optional<std::string> last_ascii = last_weeks(scenario.ascii_path);
  EXPECT_TRUE(result.fault_fired);
  EXPECT_EQ(result.files_left_open.value_or(0), 0u);
  if (expected.ending != Ending::kGoesOn) {
    ExpectListAfterStop(result.list, original, clean.list, index > CommitIndex(scenario, clean));
  }
  switch (expected.ending) {
    case Ending::kFileErrorStop: {
      EXPECT_EQ(result.exit_code, expected.number);
      EXPECT_EQ(result.console, console_then) << "the console went on after the failure";
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(expected.number));
      std::regex report(std::string("Runtime error ") + digits + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
      EXPECT_TRUE(std::regex_match(result.standard_output, report)) << result.standard_output;
      ExpectStoppedList(result.ansi, last_ansi, clean.ansi, putting_in_place, "ANSI list");
      ExpectStoppedList(result.ascii, last_ascii, clean.ascii, putting_in_place, "ASCII list");
      break;
    }
    case Ending::kOwnStop:
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.console, console_then + expected.line + "\n");
      EXPECT_EQ(result.standard_output, "");
      ExpectStoppedList(result.ansi, last_ansi, clean.ansi, putting_in_place, "ANSI list");
      ExpectStoppedList(result.ascii, last_ascii, clean.ascii, putting_in_place, "ASCII list");
      break;
    case Ending::kGoesOn: {
      EXPECT_EQ(result.exit_code, 0);
      std::string line = expected.line.empty() ? "" : expected.line + "\n";
      EXPECT_EQ(result.console, console_then + line + clean.console.substr(console_then.size()));
      EXPECT_EQ(result.standard_output, "");
      EXPECT_TRUE(result.list == clean.list) << "the list differs from the clean run's";
      if (expected.line.empty()) {
        EXPECT_EQ(result.ansi, clean.ansi);
        EXPECT_EQ(result.ascii, clean.ascii);
      } else {
        // The lists are off for the rest of the run; whichever of them was
        // created stays empty, the other is last week's.
        const bool ansi_failed = expected.line.find("ANSI") != std::string::npos;
        EXPECT_EQ(result.ansi, ansi_failed ? last_ansi : std::optional<std::string>(""));
        EXPECT_EQ(result.ascii, ansi_failed ? std::optional<std::string>("") : last_ascii);
      }
      break;
    }
  }
}

// What a failure writes on the standard error: nothing when the run goes on
// as if nothing had happened; else one line that names the file the failing
// operation worked on, as the host names it, and the cause.
void ExpectNote(const Scenario& scenario, const Expectation& expected,
                const FaultInjectingDisk::Operation& operation, const std::string& notes) {
  if (expected.ending == Ending::kGoesOn && expected.line.empty() && !expected.noted) {
    EXPECT_EQ(notes, "");
    return;
  }
  // A display list is named as configured also while it is written under
  // its temporary name.
  std::string host_path = operation.path;
  for (const std::string& list : {scenario.ansi_path, scenario.ascii_path}) {
    if (host_path == platform::TemporaryNamesOf(list)[0]) {
      host_path = list;
    }
  }
  std::replace(host_path.begin(), host_path.end(), '\\', '/');
  EXPECT_TRUE(notes.starts_with("darudazo: ")) << notes;
  // The failure's line, and the line that tells what was taken back, when
  // the run had found systems to add.
  const std::string failure = notes.substr(0, notes.find('\n') + 1);
  const std::string rest = notes.substr(failure.size());
  EXPECT_TRUE(rest.empty() || (std::count(rest.begin(), rest.end(), '\n') == 1 &&
                               rest.find(": the run did not finish, ") != std::string::npos))
      << notes;
  EXPECT_NE(failure.find(host_path), std::string::npos)
      << "the line does not name " << host_path << ": " << notes;
}

// A list that is there but fails to open is the user's only copy: it must
// not be taken for a missing one and created (emptied) anew.
TEST(ListThatWillNotOpen, IsLeftAsItIsAndTheRunStops) {
  const Scenario scenario = ListedSystemsInDataDirectory();
  const RunResult clean = RunScenario(scenario);
  std::size_t first_open = 0;
  while (clean.operations.at(first_open).kind != "open" ||
         clean.operations[first_open].path != scenario.list_path) {
    ++first_open;
  }
  for (platform::ErrorNumber error :
       {platform::kTooManyOpenFiles, platform::kAccessDenied, platform::ErrorNumber{30}}) {
    SCOPED_TRACE(error);
    const RunResult result = RunScenario(scenario, DiskKind::kMemory, first_open + 1, error);
    EXPECT_TRUE(result.list == ExistingList()) << "the list was changed";
    EXPECT_EQ(result.exit_code, platform::kFileNotOpen);
    EXPECT_EQ(result.console.find("Creating new BBSLIST.BBS"), std::string::npos);
  }
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
void PrintTo(DiskKind kind, std::ostream* out) {
  *out << (kind == DiskKind::kReal ? "real files" : "in memory");
}

class FaultAtEveryOperation : public ::testing::TestWithParam<std::tuple<Scenario, DiskKind>> {};

TEST_P(FaultAtEveryOperation, EndsAsTheRulesSayAndKeepsTheListWhole) {
  const auto& [scenario, kind] = GetParam();
  const RunResult clean = RunScenario(scenario, kind);
  ASSERT_EQ(clean.exit_code, 0) << clean.console << clean.standard_output;
  ASSERT_TRUE(clean.console.ends_with("\nFinished.\n")) << clean.console;
  ASSERT_TRUE(clean.list.has_value());
  // The scenario must reach every file and append to the list.
  ASSERT_EQ(clean.list->size() % kRecordSize, 0u);
  ASSERT_NE(clean.console.find("Administrative node (Hub), skipping"), std::string::npos);
  ASSERT_NE(clean.ansi.value_or("").find(kFooterText), std::string::npos);
  ASSERT_EQ(clean.operations.size(), clean.console_marks.size());
  // Every kind of operation is among them, the lock and the syncs too.
  for (std::string_view kind :
       {"open", "read", "write", "append", "size", "lock", "sync", "samefile", "close"}) {
    ASSERT_TRUE(std::any_of(clean.operations.begin(), clean.operations.end(),
                            [kind](const auto& operation) { return operation.kind == kind; }))
        << "no " << kind << " in the run";
  }

  int tried = 0;
  for (std::size_t index = 0; index < clean.operations.size(); ++index) {
    const FaultInjectingDisk::Operation& operation = clean.operations[index];
    std::vector<FaultInjectingDisk::Fault> faults = {FaultInjectingDisk::Fault::kError};
    if (operation.kind == "write" || operation.kind == "append") {
      faults.push_back(FaultInjectingDisk::Fault::kShortWrite);
    }
    if (operation.kind == "lock") {
      faults.push_back(FaultInjectingDisk::Fault::kLockHeld);
    }
    for (FaultInjectingDisk::Fault fault : faults) {
      const bool short_write = fault == FaultInjectingDisk::Fault::kShortWrite;
      const bool held = fault == FaultInjectingDisk::Fault::kLockHeld;
      SCOPED_TRACE(Describe(operation, index, short_write) + (held ? " held by another run" : ""));
      const platform::ErrorNumber error = InjectedError(operation.kind);
      const RunResult result = RunScenario(scenario, kind, index + 1, error, fault);
      if (held && operation.path != scenario.list_path) {
        // A temporary just made is nobody else's to lock.
        ExpectEnding(scenario, clean, index, {Ending::kGoesOn, 0, ""}, result);
        EXPECT_EQ(result.notes, "");
      } else if (held) {
        // The run waits for the lock, says so, and then goes on as if it
        // had had it at once.
        ExpectEnding(scenario, clean, index, {Ending::kGoesOn, 0, ""}, result);
        // It names the list as the host does: on real files, from the
        // board's directory.
        const std::string waiting = "darudazo: waiting for another run to finish with ";
        EXPECT_TRUE(result.notes.starts_with(waiting) &&
                    result.notes.ends_with(HostPathOf(scenario.list_path) + "\n") &&
                    std::count(result.notes.begin(), result.notes.end(), '\n') == 1)
            << result.notes;
      } else {
        const Expectation expected = Expected(scenario, clean.operations, index, error, short_write);
        ExpectEnding(scenario, clean, index, expected, result);
        ExpectNote(scenario, expected, operation, result.notes);
      }
      ++tried;
    }
  }
  std::cout << "[ fault    ] " << scenario.name
            << (kind == DiskKind::kReal ? ", real files: " : ", in memory: ") << clean.operations.size()
            << " operations, " << tried << " fault points tried\n";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultAtEveryOperation,
                         ::testing::Combine(::testing::Values(ListedSystemsInDataDirectory(),
                                                              NewListWeeklyNodelist()),
                                            ::testing::Values(DiskKind::kMemory, DiskKind::kReal)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, DiskKind>>& info) {
                           const bool existing =
                               std::get<0>(info.param).name == ListedSystemsInDataDirectory().name;
                           return std::string(existing ? "ExistingList" : "NewList") +
                                  (std::get<1>(info.param) == DiskKind::kReal ? "_RealFiles" : "_InMemory");
                         });

}  // namespace
