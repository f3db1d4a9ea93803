#include "nodelist/nodelist_location.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nodelist/issue_names.h"
#include "platform/archive_reader.h"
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

// A nodelist that was found, still open from its test: the file read as
// text, or the member of an archive.
struct Found {
  std::string path;
  std::unique_ptr<platform::TextReader> text;
  std::unique_ptr<platform::ArchiveReader> archive;

  // Closes what the test opened; the scan opens it anew.
  void Close(const platform::Disk& disk, run::Console& console) {
    const run::FileAction closing{disk, path, "cannot close"};
    if (text) {
      run::StopOnError(console, text->Close(), closing);
    }
    if (archive) {
      run::StopOnError(console, archive->Close(), closing);
    }
  }
};

// The search among the files that may hold the nodelist: the weekly issues,
// their archives (UNPACK) and the lists of the last days (NEWEST). It tells
// on the standard error which archive and member it reads, and why it passed
// over a file that was named like a nodelist.
class NodelistSearch {
 public:
  NodelistSearch(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                 const run::RunState& state)
      : disk_(disk), console_(console), settings_(settings), state_(state) {}

  // One week's issue named `plain_path`: the file itself, else, with
  // UNPACK, the first of its archives (by name) that holds it. `opened`
  // tells why the file itself did not open.
  std::optional<Found> Week(const std::string& plain_path, platform::Status& opened) {
    tried_.push_back(plain_path);
    if (auto text = OpenNodelist(disk_, console_, plain_path, opened)) {
      return Found{plain_path, std::move(text), nullptr};
    }
    if (!settings_.unpack) {
      return std::nullopt;
    }
    const PathParts parts = SplitPath(plain_path);
    for (const std::string& listed : Listing(parts.directory)) {
      if (!IsArchiveNameOf(listed, parts.name)) {
        continue;
      }
      const std::string path = parts.directory + listed;
      tried_.push_back(path);
      if (auto archive = OpenArchive(path, parts.name)) {
        NoteReading(path, *archive);
        return Found{path, nullptr, std::move(archive)};
      }
    }
    return std::nullopt;
  }

  // NEWEST: the youngest file of the last 14 days whose name is the
  // configured one with a day number for its "???", or with UNPACK an
  // archive named with a letter and the day's last two digits; of one day,
  // the list itself before its archives, and archives by name.
  std::optional<Found> Newest() {
    const PathParts parts = SplitPath(NodelistPathOf(settings_, settings_.nodelist_name));
    if (parts.name.find("???") == std::string::npos) {
      return std::nullopt;
    }
    const ArchivedNames archived = settings_.unpack ? ArchivedNames::kIncluded : ArchivedNames::kLeftOut;
    std::vector<std::pair<DatedName, std::string>> dated;
    for (const std::string& listed : Listing(parts.directory)) {
      if (auto match = MatchDatedName(listed, parts.name, state_.today_day, state_.date_year, archived)) {
        dated.emplace_back(std::move(*match), listed);
      }
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first.days_ago, a.first.archive) < std::tie(b.first.days_ago, b.first.archive);
    });
    for (const auto& [match, listed] : dated) {
      const std::string path = parts.directory + listed;
      if (WasTried(path)) {
        continue;
      }
      if (!match.archive) {
        platform::Status opened;
        if (auto text = OpenNodelist(disk_, console_, path, opened)) {
          NoteNewest(path, match);
          return Found{path, std::move(text), nullptr};
        }
        Note(run::FileProblemLine({disk_, path, "cannot open for reading"}, opened) + "; passed over");
        continue;
      }
      if (auto archive = OpenArchive(path, match.plain_name)) {
        NoteNewest(path, match);
        NoteReading(path, *archive);
        return Found{path, nullptr, std::move(archive)};
      }
    }
    return std::nullopt;
  }

  // A nodelist named outright that is an archive: its only member, since
  // the name tells no other. Nothing, with nothing
  // said, when the file is no archive (it is read as text) or cannot be
  // tested as one: only a plain file is, since a pipe cannot be read twice.
  // A file that is an archive but holds no nodelist that can be read ends
  // the run.
  std::unique_ptr<platform::ArchiveReader> NamedArchive(const std::string& path) {
    if (path.empty()) {
      return nullptr;
    }
    auto kind = disk_.KindOf(path);
    run::StopIfInterrupted(console_, kind.status());
    if (!kind.ok() || kind.value().type != platform::FileType::kRegular) {
      return nullptr;
    }
    auto archive = std::make_unique<platform::ArchiveReader>(disk_);
    platform::ArchiveOpening opening = archive->Open(path, "");
    if (opening.ok()) {
      NoteReading(path, *archive);
      return archive;
    }
    StopIfInterrupted(opening);
    StopIfNoPlugin(path, opening);
    if (opening.outcome == platform::ArchiveOutcome::kNotAnArchive) {
      run::StopOnError(console_, archive->Close(), run::FileAction{disk_, path, "cannot close"});
      return nullptr;
    }
    run::StopWithMessage(console_, "Unable to access: " + path + " -- aborting",
                         "darudazo: " + run::ShownFile(disk_, path) +
                             ": cannot read the nodelist from it: " + run::Printable(opening.Description()) +
                             "; name the nodelist itself, or its archive, in NODELIST" +
                             std::string(kSeeConfigPage));
  }

 private:
  // The archive at `path`, open at its member named `wanted` (any case) or
  // its only member; nothing, with a line on the standard error that says
  // why, when it is no archive or holds no member that can be read.
  std::unique_ptr<platform::ArchiveReader> OpenArchive(const std::string& path, std::string_view wanted) {
    auto archive = std::make_unique<platform::ArchiveReader>(disk_);
    platform::ArchiveOpening opening = archive->Open(path, wanted);
    if (opening.ok()) {
      return archive;
    }
    StopIfInterrupted(opening);
    StopIfNoPlugin(path, opening);
    if (opening.outcome == platform::ArchiveOutcome::kNotAnArchive) {
      run::StopOnError(console_, archive->Close(), run::FileAction{disk_, path, "cannot close"});
    }
    Note("darudazo: " + run::ShownFile(disk_, path) +
         ": cannot read a nodelist from it: " + run::Printable(opening.Description()) + "; passed over");
    return nullptr;
  }

  void StopIfInterrupted(const platform::ArchiveOpening& opening) {
    if (opening.outcome == platform::ArchiveOutcome::kDiskError) {
      run::StopIfInterrupted(console_, platform::Status(opening.error, opening.error_cause));
    }
  }

  // Without the plugin every archive fails alike: passing this one over
  // would read an older list, or none, with new systems missed unseen.
  void StopIfNoPlugin(const std::string& path, const platform::ArchiveOpening& opening) {
    if (opening.outcome != platform::ArchiveOutcome::kNoPlugin) {
      return;
    }
    run::StopWithMessage(
        console_, "Unable to access: " + path + " -- aborting",
        "darudazo: " + run::ShownFile(disk_, path) +
            ": cannot look into it for the nodelist: " + run::Printable(opening.Description()) +
            "; install the plugin in one of those places (the program's package holds it, "
            "and `cmake --install` of a build puts it there) with libarchive13, which it "
            "needs, or take UNPACK out of darudazo.cfg and unpack the nodelist yourself" +
            std::string(kSeeConfigPage));
  }

  // The names in `directory` (empty for the current one), in byte order;
  // none when it cannot be listed. A missing directory goes without a word:
  // the line of the stop names the files looked for in it.
  std::vector<std::string> Listing(const std::string& directory) {
    auto names = disk_.ListDirectory(directory);
    run::StopIfInterrupted(console_, names.status());
    if (!names.ok()) {
      if (names.error() != platform::kPathNotFound) {
        Note(run::FileProblemLine({disk_, directory.empty() ? std::string_view(".") : directory,
                                   "cannot list the directory to look for nodelists in it"},
                                  names.status()));
      }
      return {};
    }
    return std::move(names).value();
  }

  bool WasTried(const std::string& path) const {
    return std::any_of(tried_.begin(), tried_.end(),
                       [&path](const std::string& tried) { return SameNameIgnoringCase(tried, path); });
  }

  void Note(const std::string& line) { console_.terminal().WriteNote(line); }
  void NoteReading(const std::string& path, const platform::ArchiveReader& archive) {
    Note("darudazo: reading " + run::Printable(archive.member_name()) + " from " +
         run::ShownFile(disk_, path) + " (" + run::Printable(archive.format_name()) + ")");
  }
  void NoteNewest(const std::string& path, const DatedName& match) {
    Note("darudazo: neither this week's nor last week's nodelist is there: NEWEST takes " +
         run::ShownFile(disk_, path) + ", of day " + std::to_string(match.day_number) +
         ", the newest of the last " + std::to_string(kNewestDays) + " days");
  }

  platform::Disk& disk_;
  run::Console& console_;
  const shared::Settings& settings_;
  const run::RunState& state_;
  // The paths tried already, so that NEWEST does not try them again.
  std::vector<std::string> tried_;
};

// What the line of the stop adds, when nothing was found, about where else
// the search looked.
std::string AlsoLookedFor(const shared::Settings& settings, const std::string& this_week,
                          const std::string& last_week) {
  std::string also;
  if (settings.unpack) {
    auto archive_pattern = [](const std::string& path) {
      std::string name = SplitPath(path).name;
      name[name.size() - 3] = '?';
      return run::Printable(name);
    };
    also += ", and no archive of either (" + archive_pattern(this_week) + ", " + archive_pattern(last_week) +
            ", a letter for the ?) holds one that can be read";
  }
  if (settings.newest) {
    also += ", and no other file named like " + run::Printable(SplitPath(settings.nodelist_name).name) +
            " (a day number for the ???" +
            (settings.unpack ? std::string(", or an archive's letter and two digits") : "") +
            ") is of the last " + std::to_string(kNewestDays) + " days";
  }
  return also;
}

}  // namespace

void LocateNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                    run::RunState& state) {
  std::string& path = state.nodelist_path;
  const std::string& name = settings.nodelist_name;
  path = NodelistPathOf(settings, name);
  state.nodelist_member.reset();
  console.WriteLine({"Nodelist defined in config ", name});
  NodelistSearch search(disk, console, settings, state);

  if (name.find("???") == std::string::npos) {
    console.WriteLine({"Direct mode was selected, trying to access ", path});
    if (settings.unpack) {
      if (std::unique_ptr<platform::ArchiveReader> archive = search.NamedArchive(path)) {
        state.nodelist_member = archive->member_name();
        console.WriteLine("Found nodelist");
        run::StopOnError(console, archive->Close(), run::FileAction{disk, path, "cannot close"});
        return;
      }
    }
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
  std::optional<Found> found = search.Week(path, opened);
  if (!found) {
    // Last week's issue still serves when this week's has not arrived.
    const std::string this_week = path;
    candidate = CandidateName(candidate, dot, IssueDayNumber(state.friday_day - 7, year));
    path = NodelistPathOf(settings, candidate);
    found = search.Week(path, opened);
    if (!found && settings.newest) {
      found = search.Newest();
    }
    if (!found) {
      run::StopWithMessage(
          console, "No nodelist younger than 14 days found -- aborting",
          "darudazo: neither " + run::ShownFile(disk, this_week) + " (this week's) nor " +
              run::ShownFile(disk, path) + " (last week's) can be opened for reading: " +
              platform::CauseText(opened) + AlsoLookedFor(settings, this_week, path) +
              "; fetch the week's nodelist into NODEPATH, or name the one to read outright in NODELIST" +
              std::string(kSeeConfigPage));
    }
  }
  path = found->path;
  if (found->archive) {
    state.nodelist_member = found->archive->member_name();
  }
  console.WriteLine("Found nodelist (autodedect)");
  found->Close(disk, console);
}

}  // namespace nodelist
