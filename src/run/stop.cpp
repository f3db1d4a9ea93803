#include "run/stop.h"

#include <cstdint>
#include <cstdio>

#include "run/console.h"

namespace run {
namespace {

// The CRC-16/CCITT of the source file's base name: a stable number for the
// file, the first half of the place in a run-time error report.
std::uint16_t SourceFileNumber(std::string_view file_name) {
  auto slash = file_name.find_last_of('/');
  if (slash != std::string_view::npos) {
    file_name.remove_prefix(slash + 1);
  }
  std::uint16_t crc = 0xFFFF;
  for (char c : file_name) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

}  // namespace

void StopWithMessage(Console& console, std::string_view line, std::string_view note, SourcePlace where) {
  console.WriteLine(line, where);
  console.terminal().WriteNote(note);
  throw Stop(kStoppedExitCode);
}

void AbortNotFound(Console& console, std::string_view name, std::string_view note, SourcePlace where) {
  console.WriteLine({"Not found or unable to open: ", name, ", aborting"}, where);
  console.terminal().WriteNote(note);
  throw Stop(kStoppedExitCode);
}

void AbortNoConfigFile(Console& console, std::string_view note, SourcePlace where) {
  console.WriteLine("Not found or unable to open: darudazo.cfg aborting", where);
  console.terminal().WriteNote(note);
  throw Stop(kStoppedExitCode);
}

std::string ErrorPlace(SourcePlace where) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", SourceFileNumber(where.file_name()),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return place;
}

std::string RuntimeErrorReport(platform::ErrorNumber number, SourcePlace where) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return std::string("Runtime error ") + digits + " at " + ErrorPlace(where) + ".\n";
}

void FileErrorStop(platform::Terminal& terminal, platform::ErrorNumber number, SourcePlace where) {
  // A name taken where a file was to be made anew is no number of the
  // run's exit codes: like every other failure of the host that has none,
  // it is access denied.
  if (number == platform::kFileExists) {
    number = platform::kAccessDenied;
  }
  // The report is the last word of the run; if even it cannot be written,
  // the exit code still tells.
  (void)terminal.WriteStandardOutput(RuntimeErrorReport(number, where));
  throw Stop(number);
}

std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return shown;
}

std::string ShownFile(const platform::Disk& disk, std::string_view path, EmptyNameIs empty_name) {
  if (path.empty()) {
    return empty_name == EmptyNameIs::kStandardInput ? "standard input" : "standard output";
  }
  return Printable(disk.HostPath(path));
}

std::string FileProblemLine(const FileAction& action, const platform::Status& status) {
  return "darudazo: " + ShownFile(action.on_disk, action.path, action.empty_name) + ": " +
         std::string(action.doing) + ": " + platform::CauseText(status);
}

void StopOnFailure(Console& console, platform::Status status, const FileAction& action, SourcePlace where) {
  // A call that a break or stop signal cut short is the break's, not a
  // failure of the file.
  console.StopIfBreakPending();
  console.terminal().WriteNote(FileProblemLine(action, status));
  FileErrorStop(console.terminal(), status.error(), where);
}

}  // namespace run
