#include "nodelist/nodelist_location.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nodelist/issue_names.h"
#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_support.h"
#include "platform/disk/text_reader.h"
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
std::unique_ptr<platform::TextReader> OpenNodelist(platform::Disk& disk, const std::string& path,
                                                   platform::Status& opened) {
  auto reader = std::make_unique<platform::TextReader>(disk, kProbeBufferSize);
  opened = reader->Open(path);
  if (!opened.ok()) {
    return nullptr;
  }
  return reader;
}

constexpr std::string_view kSeeConfigPage = " (see darudazo.cfg(5))";

// A folder as the host names it, without the separator that ends the
// configured path ("nodes", not "nodes/"); the root stays "/".
std::string FolderShown(const platform::Disk& disk, std::string_view folder) {
  std::string shown = run::ShownFile(disk, folder);
  if (shown.size() > 1 && shown.back() == '/') {
    shown.pop_back();
  }
  return shown;
}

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

// How the configuration names the nodelist.
enum class NodelistNamed {
  kWeekly,    // with "???": this week's or last week's issue
  kOutright,  // the file itself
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
    if (auto text = OpenNodelist(disk_, plain_path, opened)) {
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
        if (auto text = OpenNodelist(disk_, path, opened)) {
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

  // When the nodelist was not found: the lines that name what the folder
  // holds that would serve, each with what reads it. `issues` are the paths
  // of the plain lists tried: this week's and last week's issue, or the one
  // named outright. An archive of an issue serves the weekly search with
  // UNPACK, when it is not given, and a name named outright with NODELIST
  // naming the archive; the newest list of the last 14 days named like
  // NODELIST serves with NEWEST, when it is not given.
  std::vector<std::string> WouldServe(const std::vector<std::string>& issues, NodelistNamed named) {
    std::vector<std::string> lines;
    const bool archives_would_serve =
        (named == NodelistNamed::kOutright || !settings_.unpack) && platform::BuildReadsArchives();
    const std::string pattern = SplitPath(NodelistPathOf(settings_, settings_.nodelist_name)).name;
    const bool newest_would_serve = !settings_.newest && pattern.find("???") != std::string::npos;
    if (issues.empty() || (!archives_would_serve && !newest_would_serve)) {
      return lines;
    }
    const std::string directory = SplitPath(issues.front()).directory;
    const std::vector<std::string> names = Listing(directory);
    if (archives_would_serve) {
      const char* const kWeeks[] = {"this week's nodelist", "last week's nodelist"};
      for (std::size_t week = 0; week < issues.size() && lines.empty(); ++week) {
        const std::string plain = SplitPath(issues[week]).name;
        // Named so, not read: whether one of them holds the list only UNPACK
        // finds out.
        std::vector<std::string> archives;
        for (const std::string& listed : names) {
          if (IsArchiveNameOf(listed, plain)) {
            archives.push_back(run::ShownFile(disk_, directory + listed));
          }
        }
        if (archives.empty()) {
          continue;
        }
        std::string line = "darudazo: " + archives.front();
        for (std::size_t i = 1; i < archives.size(); ++i) {
          line += ", " + archives[i];
        }
        line += std::string(archives.size() == 1 ? " is" : " are") + " named as " +
                (named == NodelistNamed::kOutright ? run::Printable(plain) : std::string(kWeeks[week])) +
                " in an archive: ";
        if (named == NodelistNamed::kOutright) {
          line += "name it in NODELIST, with UNPACK in darudazo.cfg, which reads a nodelist from its archive";
        } else {
          line += archives.size() == 1
                      ? "UNPACK in darudazo.cfg reads it"
                      : "UNPACK in darudazo.cfg reads it from the first of them that holds it";
        }
        lines.push_back(line + std::string(kSeeConfigPage));
      }
    }
    if (newest_would_serve) {
      const ArchivedNames archived = settings_.unpack ? ArchivedNames::kIncluded : ArchivedNames::kLeftOut;
      std::optional<std::pair<DatedName, std::string>> newest;
      for (const std::string& listed : names) {
        // What the search tried already did not serve.
        if (WasTried(directory + listed)) {
          continue;
        }
        std::optional<DatedName> match =
            MatchDatedName(listed, pattern, state_.today_day, state_.date_year, archived);
        if (match && (!newest || match->days_ago < newest->first.days_ago)) {
          newest.emplace(std::move(*match), listed);
        }
      }
      if (newest) {
        lines.push_back("darudazo: " + run::ShownFile(disk_, directory + newest->second) +
                        " is named as a nodelist of day " + std::to_string(newest->first.day_number) +
                        ", the newest of the last " + std::to_string(kNewestDays) +
                        " days named like NODELIST: NEWEST in darudazo.cfg reads it when neither week's "
                        "issue is there" +
                        std::string(kSeeConfigPage));
      }
    }
    return lines;
  }

  // The folder that `path` lies in when it is not there (or is no folder):
  // the line that names it alone, for the stop. Nothing when the path names
  // no folder, or it is there.
  std::optional<std::string> MissingFolder(const std::string& path) {
    std::string directory = SplitPath(path).directory;
    if (directory.empty()) {
      return std::nullopt;
    }
    auto names = disk_.ListDirectory(directory);
    if (names.ok() || names.error() != platform::kPathNotFound) {
      return std::nullopt;
    }
    return "darudazo: " + FolderShown(disk_, directory) + ": no such folder (" +
           platform::CauseText(names.status()) + "); " +
           (settings_.node_path.empty() ? "NODELIST" : "NODEPATH") +
           " in darudazo.cfg names it as the nodelist's folder" + std::string(kSeeConfigPage);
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
    if (!kind.ok() || kind.value().type != platform::FileType::kRegular) {
      return nullptr;
    }
    auto archive = std::make_unique<platform::ArchiveReader>(disk_);
    platform::ArchiveOpening opening = archive->Open(path, "");
    if (opening.ok()) {
      NoteReading(path, *archive);
      return archive;
    }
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
    StopIfNoPlugin(path, opening);
    if (opening.outcome == platform::ArchiveOutcome::kNotAnArchive) {
      run::StopOnError(console_, archive->Close(), run::FileAction{disk_, path, "cannot close"});
    }
    Note("darudazo: " + run::ShownFile(disk_, path) +
         ": cannot read a nodelist from it: " + run::Printable(opening.Description()) + "; passed over");
    return nullptr;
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

  void Note(const std::string& line) { console_.Note(line); }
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

// Why the nodelist named outright did not open, for the stop: NODELIST not
// set (the path is the folder alone), the folder not there, or else the
// file, with its archive when the folder holds one and UNPACK is not given.
// Lines after the first, when there are any, are ended by "\n".
std::string NamedNodelistMissing(const platform::Disk& disk, const shared::Settings& settings,
                                 NodelistSearch& search, const std::string& path, platform::Status opened) {
  if (settings.nodelist_name.empty()) {
    return "darudazo: NODELIST is not set in darudazo.cfg, so the nodelist's path is NODEPATH alone, the "
           "folder " +
           FolderShown(disk, path) +
           ": name the nodelist in NODELIST, such as NODELIST NODELIST.??? for the weekly issue" +
           std::string(kSeeConfigPage);
  }
  if (std::optional<std::string> folder = search.MissingFolder(path)) {
    return *folder;
  }
  std::string note = run::FileProblemLine({disk, path, "cannot open the nodelist for reading"}, opened) +
                     "; NODEPATH and NODELIST in darudazo.cfg name it, found in any letter case" +
                     std::string(kSeeConfigPage);
  // Only a name that ends in a day number has archives named after it.
  const std::string name = SplitPath(path).name;
  if (name.size() >= 3 && name.find_first_not_of("0123456789", name.size() - 3) == std::string::npos) {
    for (const std::string& line : search.WouldServe({path}, NodelistNamed::kOutright)) {
      note += "\n" + line;
    }
  }
  return note;
}

}  // namespace

void LocateNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& configured,
                    run::RunState& state) {
  std::string& path = state.nodelist_path;
  const std::string& name = configured.nodelist_name;
  path = NodelistPathOf(configured, name);
  state.nodelist_member.reset();
  console.WriteLine({"Nodelist defined in config ", name});
  // A build without libarchive looks for plain nodelists only, as without
  // UNPACK, and says so.
  shared::Settings settings = configured;
  if (settings.unpack && !platform::BuildReadsArchives()) {
    console.Note(
        "darudazo: UNPACK in darudazo.cfg: this build of darudazo reads no archives (it was built without "
        "libarchive), so only plain nodelists are looked for");
    settings.unpack = false;
  }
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
    std::unique_ptr<platform::TextReader> reader = OpenNodelist(disk, path, opened);
    if (!reader) {
      run::StopWithMessage(console, "Unable to access: " + path + " -- aborting",
                           NamedNodelistMissing(disk, settings, search, path, opened));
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
      std::string note;
      if (std::optional<std::string> folder = search.MissingFolder(path)) {
        note = *folder;
      } else {
        note = "darudazo: neither " + run::ShownFile(disk, this_week) + " (this week's) nor " +
               run::ShownFile(disk, path) +
               " (last week's) can be opened for reading: " + platform::CauseText(opened) +
               AlsoLookedFor(settings, this_week, path) +
               "; fetch the week's nodelist into NODEPATH, or name the one to read outright in NODELIST" +
               std::string(kSeeConfigPage);
        for (const std::string& line : search.WouldServe({this_week, path}, NodelistNamed::kWeekly)) {
          note += "\n" + line;
        }
      }
      run::StopWithMessage(console, "No nodelist younger than 14 days found -- aborting", note);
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
