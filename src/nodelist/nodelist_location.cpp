#include "nodelist/nodelist_location.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_reader.h"
#include "run/stop.h"
#include "shared/counted_string.h"

namespace nodelist {

namespace {

// The nodelist is only opened here, to prove that it can be; the scan reads
// it later through a buffer of its own.
constexpr std::size_t kProbeBufferSize = 128;

// A weekly issue carries the day of the year of its Friday. A Friday that
// the count put at day zero or before lies in the year before and takes its
// number there.
int IssueDayNumber(int friday_day, int year) {
  if (friday_day > 0) {
    return friday_day;
  }
  int previous_year = year - 1;
  return friday_day + (previous_year % 4 == 0 ? 366 : 365);
}

std::string DayNumberText(int day_number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", day_number);
  return text;
}

// The name of one weekly issue: the three characters after the first dot
// give way, and the issue's day number goes to the very end of the name.
std::string CandidateName(std::string_view name, std::size_t dot, int day_number) {
  std::string candidate(name);
  candidate.erase(dot + 1, 3);
  return candidate + DayNumberText(day_number);
}

// The nodelist at `path`, open, or nothing when it does not open for
// reading: a directory or an unreadable file counts as missing. `opened`
// tells why it did not open.
std::unique_ptr<platform::TextReader> OpenNodelist(platform::Disk& disk, run::Console& console,
                                                   const std::string& path, platform::Status& opened) {
  auto reader = std::make_unique<platform::TextReader>(disk, kProbeBufferSize);
  opened = reader->Open(path);
  run::StopIfInterrupted(console, opened);
  if (!opened.ok()) {
    return nullptr;
  }
  return reader;
}

constexpr std::string_view kSeeConfigPage = " (see darudazo.cfg(5))";

// The nodelist's name put after the configured directory.
std::string NodelistPathOf(const shared::Settings& settings, std::string_view name) {
  return shared::Counted(settings.node_path + std::string(name));
}

}  // namespace

void LocateNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                    run::RunState& state) {
  std::string& path = state.nodelist_path;
  const std::string& name = settings.nodelist_name;
  path = NodelistPathOf(settings, name);
  console.WriteLine({"Nodelist defined in config ", name});

  if (name.find("???") == std::string::npos) {
    console.WriteLine({"Direct mode was selected, trying to access ", path});
    platform::Status opened;
    std::unique_ptr<platform::TextReader> reader = OpenNodelist(disk, console, path, opened);
    if (!reader) {
      run::StopWithMessage(
          console, "Unable to access: " + path + " -- aborting",
          run::FileProblemLine({disk, path, "cannot open the nodelist for reading"}, opened) +
              "; NODEPATH and NODELIST in darudazo.cfg name it, found in any letter case" +
              std::string(kSeeConfigPage));
    }
    console.WriteLine("Found nodelist");
    run::StopOnError(console, reader->Close(), run::FileAction{disk, path, "cannot close"});
    return;
  }

  std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    run::StopWithMessage(console, "Invalid nodelistname: " + name + " -- aborting",
                         "darudazo: NODELIST \"" + run::Printable(name) +
                             "\" holds ??? but no dot: the name of a weekly nodelist is written as "
                             "NODELIST.???, and the day number of its Friday takes the place of the three "
                             "characters after the first dot" +
                             std::string(kSeeConfigPage));
  }
  const int year = state.date_year;
  std::string candidate = CandidateName(name, dot, IssueDayNumber(state.friday_day, year));
  path = NodelistPathOf(settings, candidate);
  platform::Status opened;
  std::unique_ptr<platform::TextReader> reader = OpenNodelist(disk, console, path, opened);
  if (!reader) {
    // Last week's issue still serves when this week's has not arrived.
    const std::string this_week = path;
    candidate = CandidateName(candidate, dot, IssueDayNumber(state.friday_day - 7, year));
    path = NodelistPathOf(settings, candidate);
    reader = OpenNodelist(disk, console, path, opened);
    if (!reader) {
      run::StopWithMessage(
          console, "No nodelist younger than 14 days found -- aborting",
          "darudazo: neither " + run::ShownFile(disk, this_week) + " (this week's) nor " +
              run::ShownFile(disk, path) +
              " (last week's) can be opened for reading: " + platform::CauseText(opened) +
              "; fetch the week's nodelist into NODEPATH, or name the one to read outright in NODELIST" +
              std::string(kSeeConfigPage));
    }
  }
  console.WriteLine("Found nodelist (autodedect)");
  run::StopOnError(console, reader->Close(), run::FileAction{disk, path, "cannot close"});
}

}  // namespace nodelist
