// libFuzzer target: whole runs of the program, in memory, on a configuration
// file, a nodelist and a BBS list taken from the fuzzer's bytes, with now and
// then a break from the keyboard or one failing file operation. After every
// run it checks what a user relies on, and aborts when that does not hold:
// a documented exit code, a report that matches it, nothing after a stop,
// no file left open, and a BBS list that kept its records and gained whole
// ones only. Before it, a dry run on a copy of the board must show what a
// run without faults shows on another copy, leave its copy as it was, and
// end holding the files that run leaves.
//
// Input layout (see make_corpus.py, which writes the seeds):
//   byte 0  year - 1980        byte 1  month - 1       byte 2  day - 1
//           (each wrapped into its range; the weekday follows from the date)
//   byte 3  bits: 1 VARN is "DATA"; 2 no bbslist.bbs; 4 no config.bbs;
//           8 config.bbs ends in a short record; 16 bbslist.bbs read-only
//   byte 4  the console operation at which a break arrives, 0 for none
//   byte 5  the file operation that fails, 0 for none
//   byte 6  how it fails: error 4, error 5 or a short write (byte % 3)
//   byte 7  bit 1: a weekly nodelist is there only as last week's issue
//   then    darudazo.cfg, kSeparator, the nodelist, kSeparator, bbslist.bbs

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "driver/run.h"
#include "nodelist/friday.h"
#include "platform/clock.h"
#include "platform/disk/overlay_disk.h"
#include "platform/disk/text_reader.h"
#include "platform/environment.h"
#include "platform/testing/disk_tree.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "shared/settings.h"

namespace {

constexpr std::string_view kSeparator = "\xFF\xFE\xFD";
constexpr std::size_t kHeadSize = 8;
constexpr std::size_t kRecordSize = 345;
constexpr std::size_t kBbsConfigRecordSize = 9711;

enum Bits : std::uint8_t {
  kVarnSet = 1,
  kNoList = 2,
  kNoBbsConfig = 4,
  kShortBbsConfig = 8,
  kReadOnlyList = 16,
};

struct Input {
  platform::Date date;
  std::uint8_t bits = 0;
  int break_at = 0;
  std::uint64_t fail_at = 0;
  std::uint8_t fault = 0;
  bool last_week = false;
  std::string config_text;
  std::string nodelist_text;
  std::string list;
};

[[noreturn]] void Violation(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "whole_run_fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// 0 = Sunday, for a date of the Gregorian calendar.
int Weekday(int year, int month, int day) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) {
    --year;
  }
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

// Splits off the text up to the next separator; the last part takes the rest.
std::string TakePart(std::string_view& rest) {
  std::size_t end = rest.find(kSeparator);
  std::string part(rest.substr(0, end));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
  return part;
}

bool Parse(const std::uint8_t* data, std::size_t size, Input& input) {
  if (size < kHeadSize) {
    return false;
  }
  int year = 1980 + data[0] % 120;
  int month = data[1] % 12 + 1;
  int day = data[2] % DaysInMonth(year, month) + 1;
  input.date = {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(Weekday(year, month, day))};
  input.bits = data[3];
  input.break_at = data[4];
  input.fail_at = data[5];
  input.fault = data[6];
  input.last_week = (data[7] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + kHeadSize, size - kHeadSize);
  input.config_text = TakePart(rest);
  input.nodelist_text = TakePart(rest);
  input.list = std::string(rest);
  return true;
}

// The settings the configuration file gives, read the way the program reads
// it, so that the nodelist can be put where the configuration looks for it.
shared::Settings SettingsOf(const std::string& config_text) {
  platform::MemoryDisk scratch;
  scratch.AddFile("darudazo.cfg", config_text);
  platform::TextReader reader(scratch, config::kConfigBufferSize);
  shared::Settings settings = shared::DefaultSettings();
  if (!reader.Open("darudazo.cfg").ok()) {
    return settings;
  }
  while (true) {
    auto at_end = reader.AtEnd();
    if (!at_end.ok() || *at_end) {
      break;
    }
    auto line = reader.ReadLine();
    if (!line.ok()) {
      break;
    }
    config::ApplyConfigLine(settings, *line);
  }
  return settings;
}

// The weekly issue's name for a Friday's day count, as the search forms it.
std::string IssueName(const std::string& name, int friday_day, int year) {
  if (friday_day <= 0) {
    friday_day += (year - 1) % 4 == 0 ? 366 : 365;
  }
  std::size_t dot = name.find('.');
  std::string issue = name;
  issue.erase(dot + 1, 3);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", friday_day);
  return issue + digits;
}

// Puts the nodelist under a name the run may look for it by, unless a file
// of the run already has that name: where the configuration points (this
// or last week's issue), "nodes.txt", and the standard input.
void PlaceNodelist(platform::MemoryDisk& disk, const Input& input, const shared::Settings& settings) {
  disk.SetStandardInput(input.nodelist_text);
  auto place = [&](const std::string& path) {
    if (!path.empty() && !path.ends_with('\\') && !path.ends_with('/') && !disk.Exists(path)) {
      disk.AddFile(path, input.nodelist_text);
    }
  };
  place("nodes.txt");
  const std::string& name = settings.nodelist_name;
  if (name.find("???") == std::string::npos) {
    place(settings.node_path + name);
    return;
  }
  if (name.find('.') == std::string::npos) {
    return;
  }
  static constexpr int kDaysSinceFriday[] = {2, 3, 4, 5, 6, 0, 1};
  int friday = nodelist::DayOfYear(input.date.year, input.date.month, input.date.day) -
               kDaysSinceFriday[input.date.weekday];
  // Now this week's issue, now only last week's.
  place(settings.node_path + IssueName(name, input.last_week ? friday - 7 : friday, input.date.year));
}

bool EndsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

void CheckRun(const Input& input, const shared::Settings& settings, int exit_code,
              const platform::MemoryTerminal& terminal, platform::MemoryDisk& disk,
              const std::string& list_path) {
  static const std::vector<int> kExitCodes = {0, 1, 2, 3, 4, 5, 100, 101, 103, 255};
  if (std::find(kExitCodes.begin(), kExitCodes.end(), exit_code) == kExitCodes.end()) {
    Violation("undocumented exit code", std::to_string(exit_code));
  }
  const std::string& console = terminal.text();
  const std::string& report = terminal.standard_output();
  if (exit_code == 0) {
    if (!report.empty()) {
      Violation("error report on a run that ended with 0", report);
    }
    if (!EndsWith(console, "\nFinished.\n")) {
      Violation("exit code 0 without \"Finished.\"", console);
    }
  } else if (exit_code == 1) {
    if (!report.empty()) {
      Violation("error report on a run that stopped itself", report);
    }
    // A stop, or a run that finished without finding its net and says so.
    const bool net_not_found = EndsWith(console, "\nFinished.\n") &&
                               terminal.notes().find("the run ends with exit code 1\n") != std::string::npos;
    if (!EndsWith(console, "aborting\n") && !net_not_found) {
      Violation("exit code 1 without a stop line or a net not found", console);
    }
  } else if (exit_code == 255) {
    if (!report.empty()) {
      Violation("error report on a break", report);
    }
    if (!EndsWith(console, "^C\n")) {
      Violation("break without ^C at the end", console);
    }
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", exit_code);
    static const std::regex kPlace(" at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
    std::string expected_start = std::string("Runtime error ") + digits;
    if (!report.starts_with(expected_start) ||
        !std::regex_match(report.substr(expected_start.size()), kPlace)) {
      Violation("error report does not match the exit code", std::to_string(exit_code) + ": " + report);
    }
    if (EndsWith(console, "\nFinished.\n")) {
      Violation("\"Finished.\" after a run-time error", console);
    }
  }
  if (disk.open_count() != 0) {
    Violation("files left open after the run", std::to_string(disk.open_count()));
  }

  // The list, as the run left it.
  const bool existed = (input.bits & kNoList) == 0;
  const bool exists = disk.Exists(list_path);
  const std::string after = disk.Content(list_path);
  // A display list configured onto the list itself overwrites it, as told;
  // that is the configuration's doing, not a fault of the run. A probe
  // written under each display list's name finds out whether it is the list.
  const std::vector<std::string> created = disk.files_written();
  for (const std::string& name : {settings.ansi_list_name, settings.ascii_list_name}) {
    if (std::find(created.begin(), created.end(), name) == created.end()) {
      continue;
    }
    disk.AddFile(name, "\x01probe");
    if (disk.Content(list_path) == "\x01probe") {
      return;
    }
  }
  if (existed) {
    if (!exists) {
      Violation("the list is gone");
    }
    if (!after.starts_with(input.list)) {
      Violation("the list's records from before the run were changed");
    }
    if (input.list.size() % kRecordSize == 0 && after.size() % kRecordSize != 0) {
      Violation("the list holds a partial record", std::to_string(after.size()));
    }
  } else if (exists && after.size() % kRecordSize != 0) {
    Violation("the new list holds a partial record", std::to_string(after.size()));
  }
}

// What a run on `disk` showed.
struct Shown {
  int exit_code = -1;
  std::string console;
  std::string notes;
  std::string report;
};

Shown RunOn(platform::Disk& disk, const Input& input, platform::Environment& environment) {
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(input.date);
  platform::Host host{disk, terminal, clock, environment};
  Shown shown;
  shown.exit_code = driver::RunProgram(host);
  shown.console = terminal.text();
  shown.notes = terminal.notes();
  shown.report = terminal.standard_output();
  return shown;
}

void CheckDryRun(const platform::MemoryDisk& board, const Input& input, platform::Environment& environment) {
  platform::MemoryDisk dry_disk = board;
  platform::MemoryDisk real_disk = board;
  const auto before = platform::DiskTree(dry_disk);
  platform::OverlayDisk overlay(dry_disk);
  const Shown dry = RunOn(overlay, input, environment);
  const Shown real = RunOn(real_disk, input, environment);
  if (dry.exit_code != real.exit_code || dry.console != real.console || dry.report != real.report) {
    Violation("the dry run's console is not the run's",
              dry.console + dry.report + "\n--- the run's:\n" + real.console + real.report);
  }
  if (dry.notes != real.notes) {
    Violation("the dry run's notes are not the run's", dry.notes + "\n--- the run's:\n" + real.notes);
  }
  if (!dry_disk.files_written().empty() || platform::DiskTree(dry_disk) != before) {
    Violation("the dry run changed the disk");
  }
  const auto dry_tree = platform::DiskTree(overlay);
  const auto real_tree = platform::DiskTree(real_disk);
  if (dry_tree != real_tree) {
    std::string shown;
    for (const auto& [name, bytes] : real_tree) {
      auto it = dry_tree.find(name);
      if (it == dry_tree.end() || it->second != bytes) {
        shown += name + ": the run's " + std::to_string(bytes.size()) + " bytes, the overlay's " +
                 (it == dry_tree.end() ? std::string("none") : std::to_string(it->second.size())) + "\n";
      }
    }
    for (const auto& [name, bytes] : dry_tree) {
      if (real_tree.count(name) == 0) {
        shown += name + ": only the overlay's, " + std::to_string(bytes.size()) + " bytes\n";
      }
    }
    Violation("the dry run's overlay ends unlike the run's disk", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (!Parse(data, size, input)) {
    return 0;
  }

  platform::MemoryDisk disk;
  const std::string data_dir = input.bits & kVarnSet ? "DATA\\" : "";
  const std::string list_path = data_dir + "bbslist.bbs";
  disk.AddFile("darudazo.cfg", input.config_text);
  if ((input.bits & kNoList) == 0) {
    disk.AddFile(list_path, input.list, (input.bits & kReadOnlyList) != 0);
  }
  if ((input.bits & kNoBbsConfig) == 0) {
    std::size_t length = kBbsConfigRecordSize + (input.bits & kShortBbsConfig ? 1 : 0);
    disk.AddFile(data_dir + "config.bbs", std::string(length, '\x5A'));
  }
  if (!data_dir.empty()) {
    disk.AddDirectory("DATA");
  }
  const shared::Settings settings = SettingsOf(input.config_text);
  PlaceNodelist(disk, input, settings);

  platform::MapEnvironment environment;
  if (input.bits & kVarnSet) {
    environment.Set("VARN", "DATA");
  }
  CheckDryRun(disk, input, environment);
  platform::FaultInjectingDisk faults(disk);
  static constexpr platform::ErrorNumber kErrors[] = {platform::kTooManyOpenFiles, platform::kAccessDenied};
  if (input.fault % 3 == 2) {
    // An operation other than a write fails with error 5 instead.
    faults.FailAt(input.fail_at, platform::kAccessDenied, platform::FaultInjectingDisk::Fault::kShortWrite);
  } else {
    faults.FailAt(input.fail_at, kErrors[input.fault % 3]);
  }
  platform::MemoryTerminal terminal;
  terminal.BreakAtOperation(input.break_at);
  platform::FixedClock clock(input.date);
  platform::Host host{faults, terminal, clock, environment};

  const int exit_code = driver::RunProgram(host);
  // For looking into one input: WHOLE_RUN_SHOW=1 whole_run_fuzzer FILE
  if (std::getenv("WHOLE_RUN_SHOW") != nullptr) {
    std::fprintf(stderr, "%s%s[exit code %d]\n", terminal.text().c_str(), terminal.standard_output().c_str(),
                 exit_code);
    for (std::size_t i = 0; i < faults.operations().size(); ++i) {
      std::fprintf(stderr, "%zu %s %s\n", i + 1, faults.operations()[i].kind.c_str(),
                   faults.operations()[i].path.c_str());
    }
  }
  CheckRun(input, settings, exit_code, terminal, disk, list_path);
  return 0;
}
