#include "nodelist/nodelist_scan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nearest_nets.h"
#include "nodelist/node_line.h"
#include "platform/archive/archive_reader.h"
#include "platform/disk/text_reader.h"
#include "run/stop.h"
#include "shared/phone_number.h"

namespace nodelist {

namespace {

// The nodelist as the scan reads it, and how a read that fails ends the
// run: the line on the standard error names the file, or the archive and
// its member with the library's words for what is wrong with it.
class NodelistReading {
 public:
  NodelistReading(platform::Disk& disk, run::Console& console, const std::string& path,
                  const platform::ArchiveReader* archive)
      : disk_(disk), console_(console), path_(path), archive_(archive) {}

  // The value, or the end of the run as run::ValueOrStop ends it.
  template <typename T>
  T ValueOrStop(platform::Result<T> result, run::SourcePlace where = run::SourcePlace::current()) const {
    StopOnError(result.status(), where);
    return std::move(result).value();
  }
  void StopOnError(platform::Status status, run::SourcePlace where = run::SourcePlace::current()) const {
    if (!status.ok()) [[unlikely]] {
      Stop(status, where);
    }
  }

 private:
  [[noreturn]] void Stop(platform::Status status, run::SourcePlace where) const {
    if (archive_ == nullptr) {
      run::StopOnFailure(console_, status, {disk_, path_, "cannot read the nodelist"}, where);
    }
    std::string doing = "cannot read " + run::Printable(archive_->member_name()) + " from it";
    if (!archive_->failure_reason().empty()) {
      doing += " (" + run::Printable(archive_->failure_reason()) + ")";
    }
    run::StopOnFailure(console_, status, {disk_, path_, doing}, where);
  }

  platform::Disk& disk_;
  run::Console& console_;
  const std::string& path_;
  const platform::ArchiveReader* archive_;  // null for a file read as text
};

// How the search for the operator's net ended, and what it met on its way:
// what a hint needs when the net was not found.
struct SearchEnd {
  explicit SearchEnd(std::string_view my_net) : nearest(my_net) {}

  bool found = false;
  // The number (from 1) of the line that ended the search, and the line;
  // 0 when the list ended first. When the net was found, its Host line.
  int line_number = 0;
  std::string line;
  // The whole-net search: whether the list held a Zone line, and the number
  // of the own zone's Zone line (0 when there was none).
  bool saw_zone = false;
  int own_zone_line = 0;
  // The nets of the own zone met on the way that are nearest to my_net.
  NearestNets nearest;
};

// Where the search stands among the zones of the list: the lines before the
// first Zone line count as the own zone, so that a list without Zone lines
// is all one zone.
enum class Zone { kNoneYet, kOther, kOwn };

// Reads up to the Host line of my_net. Ends without it at the end of the
// nodelist, or at a Zone line of zone 1 that comes before it. The Host lines
// of zone my_zone on the way are kept in mind for the hint.
SearchEnd FindHostLine(platform::TextReader& reader, const NodelistReading& reading, std::string_view my_zone,
                       std::string_view my_net) {
  SearchEnd end(my_net);
  Zone zone = Zone::kNoneYet;
  int line_number = 0;
  // Only a line that begins with "H" or "Z" can be either: the others are
  // passed over in one stretch, and counted.
  constexpr platform::LineFirstBytes kFirsts = {'H', 'Z', 'Z'};
  while (true) {
    line_number += static_cast<int>(reading.ValueOrStop(reader.SkipLinesNotBeginningWith(kFirsts)));
    if (reading.ValueOrStop(reader.AtEnd())) {
      break;
    }
    // Only the line's first characters are looked at: a view into the
    // reader's buffer, never a copy.
    std::string_view line = reading.ValueOrStop(reader.ReadLineView());
    ++line_number;
    if (EndsSearch(line)) {
      end.line_number = line_number;
      end.line = std::string(line);
      return end;
    }
    if (IsHostLineOf(line, my_net)) {
      end.found = true;
      end.line_number = line_number;
      return end;
    }
    const LineRole role = RoleOf(line);
    if (role == LineRole::kZone) {
      zone = SameNumber(NumberFieldOf(line), my_zone) ? Zone::kOwn : Zone::kOther;
    } else if (role == LineRole::kHost && zone != Zone::kOther) {
      end.nearest.Saw(NumberFieldOf(line));
    }
  }
  return end;
}

// Reads up to the Host or Region line of net my_net in zone my_zone. The own
// zone begins at its Zone line; the lines before the first Zone line count
// as the own zone too, so that a list without Zone lines is all one zone.
// Ends without the net at the Zone line after the own zone, or at the end.
SearchEnd FindNetOfZone(platform::TextReader& reader, const NodelistReading& reading,
                        std::string_view my_zone, std::string_view my_net) {
  Zone zone = Zone::kNoneYet;
  SearchEnd end(my_net);
  int line_number = 0;
  // Only a Zone, Region or Host line changes the search: the lines that
  // cannot be one are passed over in one stretch, and counted.
  constexpr platform::LineFirstBytes kFirsts = {'Z', 'R', 'H'};
  while (true) {
    line_number += static_cast<int>(reading.ValueOrStop(reader.SkipLinesNotBeginningWith(kFirsts)));
    if (reading.ValueOrStop(reader.AtEnd())) {
      break;
    }
    std::string_view line = reading.ValueOrStop(reader.ReadLineView());
    ++line_number;
    switch (RoleOf(line)) {
      case LineRole::kZone:
        end.saw_zone = true;
        if (zone == Zone::kOwn) {
          end.line_number = line_number;
          end.line = std::string(line);
          return end;
        }
        zone = SameNumber(NumberFieldOf(line), my_zone) ? Zone::kOwn : Zone::kOther;
        if (zone == Zone::kOwn) {
          end.own_zone_line = line_number;
        }
        break;
      case LineRole::kRegion:
      case LineRole::kHost:
        if (zone != Zone::kOther && SameNumber(NumberFieldOf(line), my_net)) {
          end.found = true;
          end.line_number = line_number;
          return end;
        }
        if (zone != Zone::kOther && RoleOf(line) == LineRole::kHost) {
          end.nearest.Saw(NumberFieldOf(line));
        }
        break;
      case LineRole::kPassedOver:
      case LineRole::kNode:
        break;
    }
  }
  return end;
}

// The lines of the net's section, read ahead of the nodes (up to
// kSectionAheadBytes), and then handed out to the scan in their order as
// the reader would hand them out, the reader's own lines after them. A read
// that fails during the reading ahead fails again where the scan reaches
// it, so that the nodes in front of it are handed on first, as they would
// be without the reading ahead.
class SectionAhead {
 public:
  explicit SectionAhead(platform::TextReader& reader) : reader_(reader) {}

  // Reads lines up to the first for which `is_last` is true (kept too), the
  // end of the text, a failure, or kSectionAheadBytes.
  template <typename IsLast>
  void ReadAhead(const IsLast& is_last) {
    while (true) {
      auto at_end = reader_.AtEnd();
      if (!at_end.ok()) {
        failure_ = at_end.status();
        return;
      }
      if (*at_end) {
        return;
      }
      if (text_.size() >= kSectionAheadBytes) {
        whole_ = false;
        return;
      }
      auto line = reader_.ReadLineView();
      if (!line.ok()) {
        failure_ = line.status();
        return;
      }
      text_.append(*line);
      ends_.push_back(static_cast<std::uint32_t>(text_.size()));
      if (is_last(*line)) {
        return;
      }
    }
  }
  // True when the section lies here whole: the lines read ahead end where
  // the scan of the section ends at the latest.
  bool whole() const { return whole_; }
  // Every line read ahead, in turn.
  template <typename Each>
  void ForEachLine(const Each& each) const {
    std::size_t begin = 0;
    for (std::uint32_t end : ends_) {
      each(std::string_view(text_).substr(begin, end - begin));
      begin = end;
    }
  }

  // As the reader's AtEnd and ReadLineView.
  platform::Result<bool> AtEnd() {
    if (next_ < ends_.size()) {
      return false;
    }
    if (!failure_.ok()) {
      return failure_;
    }
    return reader_.AtEnd();
  }
  platform::Result<std::string_view> ReadLineView() {
    if (next_ < ends_.size()) {
      const std::size_t begin = next_ == 0 ? 0 : ends_[next_ - 1];
      return std::string_view(text_).substr(begin, ends_[next_++] - begin);
    }
    if (!failure_.ok()) {
      return failure_;
    }
    return reader_.ReadLineView();
  }

 private:
  platform::TextReader& reader_;
  std::string text_;
  std::vector<std::uint32_t> ends_;  // where each line ends in text_
  std::size_t next_ = 0;
  platform::Status failure_;
  bool whole_ = true;
};

// Reads the section ahead and, when it is all read, tells the phone number
// of each of its node lines (those for which `is_node` is true).
template <typename IsLast, typename IsNode>
void ReadSectionAhead(SectionAhead& ahead, const NumbersAhead& numbers_ahead, const IsLast& is_last,
                      const IsNode& is_node) {
  if (!numbers_ahead) {
    return;
  }
  ahead.ReadAhead(is_last);
  if (!ahead.whole()) {
    return;
  }
  std::vector<std::string_view> numbers;
  ahead.ForEachLine([&](std::string_view line) {
    if (is_node(line)) {
      numbers.push_back(PhoneFieldOf(line));
    }
  });
  numbers_ahead(numbers);
}

// The node whose phone number, listed already, ended the weekly scan.
struct ListedEnd {
  int line_number = 0;
  std::string phone_number;
};

// Hands every node line after the Host line (line `line_number`) on, up to
// a ";" alone, a phone number already listed or the end of the list;
// comments and empty lines are passed over.
std::optional<ListedEnd> ScanSection(platform::TextReader& text, const NodelistReading& reading,
                                     const shared::Settings& settings, const NodeHandler& hand_on,
                                     const NumbersAhead& numbers_ahead, int line_number) {
  SectionAhead reader(text);
  ReadSectionAhead(
      reader, numbers_ahead, [](std::string_view line) { return EndsSection(line); },
      [](std::string_view line) { return !EndsSection(line) && !IsPassedOverInSection(line); });
  while (!reading.ValueOrStop(reader.AtEnd())) {
    std::string_view line = reading.ValueOrStop(reader.ReadLineView());
    ++line_number;
    if (EndsSection(line)) {
      return std::nullopt;
    }
    if (IsPassedOverInSection(line)) {
      continue;
    }
    // The whole entry is taken at once: on a duplicate the scan ends, and
    // nothing reads the entry's other fields after that.
    shared::NodeEntry node = ParseNodeLine(line, settings.my_zone, settings.my_net);
    if (hand_on(node) == shared::NodeOutcome::kAlreadyListed) {
      return ListedEnd{line_number, std::move(node.phone_number)};
    }
  }
  return std::nullopt;
}

// Every node of the net's section, up to the next Zone, Region or Host line
// or the end of the list. A node that is not added does not end the scan,
// so that a later run adds whatever an earlier one did not.
void ScanWholeSection(platform::TextReader& text, const NodelistReading& reading,
                      const shared::Settings& settings, const NodeHandler& hand_on,
                      const NumbersAhead& numbers_ahead) {
  auto ends_section = [](LineRole role) {
    return role == LineRole::kZone || role == LineRole::kRegion || role == LineRole::kHost;
  };
  SectionAhead reader(text);
  ReadSectionAhead(
      reader, numbers_ahead, [&](std::string_view line) { return ends_section(RoleOf(line)); },
      [](std::string_view line) { return RoleOf(line) == LineRole::kNode; });
  while (!reading.ValueOrStop(reader.AtEnd())) {
    std::string_view line = reading.ValueOrStop(reader.ReadLineView());
    LineRole role = RoleOf(line);
    if (ends_section(role)) {
      return;
    }
    if (role == LineRole::kPassedOver) {
      continue;
    }
    hand_on(ParseNodeLine(line, settings.my_zone, settings.my_net));
  }
}

// A text from the configuration or the nodelist as a hint shows it: a
// control character becomes "?", so that none reaches the terminal, and a
// long text is cut.
std::string Shown(std::string_view text, std::size_t longest = 60) {
  std::string shown(text.substr(0, longest));
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  if (text.size() > longest) {
    shown += "...";
  }
  return shown;
}

std::string NodelistNamed(std::string_view path) {
  return path.empty() ? std::string("the nodelist on the standard input") : Shown(path, 255);
}

// Why the net was not found, in one line for the standard error.
std::string MissingNetHint(const shared::Settings& settings, std::string_view path, const SearchEnd& end) {
  const std::string named = NodelistNamed(path);
  const std::string net = Shown(settings.my_net);
  const std::string zone = Shown(settings.my_zone);
  constexpr std::string_view kSeeManual = " (see darudazo(1))";
  if (settings.my_net.empty()) {
    return "darudazo: MYNET is not set in darudazo.cfg, so no net is searched for: nothing was added, and "
           "the run ends with exit code 1";
  }
  if (!settings.whole_net) {
    if (settings.my_net.find_first_of(" \t") != std::string::npos) {
      return "darudazo: MYNET \"" + net +
             "\" holds a blank, which becomes part of the net number: the one character after MYNET "
             "separates it from the value, everything after that is the value; write it as \"MYNET 512\" "
             "with nothing after the number (see darudazo.cfg(5))";
    }
    if (settings.my_net.size() != 3) {
      return "darudazo: MYNET \"" + net + "\" has " + std::to_string(settings.my_net.size()) +
             (settings.my_net.size() == 1 ? " character" : " characters") +
             ", but a Host line is found only for a net number of three; WHOLENET in "
             "darudazo.cfg finds a net of any number" +
             std::string(kSeeManual);
    }
    if (end.line_number > 0) {
      return "darudazo: line " + std::to_string(end.line_number) + " of " + named + ", \"" +
             Shown(end.line, 30) + "\", ended the search for Host," + net +
             " before it was found; for a list with zone 1 first set "
             "WHOLENET in darudazo.cfg, which searches zone MYZONE" +
             std::string(kSeeManual);
    }
    return "darudazo: no line of " + named + " begins with \"Host," + net +
           "\", so nothing was added; WHOLENET in darudazo.cfg finds a net or region by its number in zone "
           "MYZONE" +
           std::string(kSeeManual);
  }
  if (!IsDecimalNumber(settings.my_net)) {
    return "darudazo: MYNET \"" + net +
           "\" is not a net number (digits alone, no blanks), so no net is found";
  }
  if (end.saw_zone && end.own_zone_line == 0) {
    if (!IsDecimalNumber(settings.my_zone)) {
      return "darudazo: MYZONE \"" + zone +
             "\" is not a zone number (digits alone, no blanks), so no zone is found";
    }
    return "darudazo: " + named + " has no Zone line of zone " + zone + " (MYZONE), so net " + net +
           " is not found";
  }
  if (end.own_zone_line > 0) {
    std::string last = end.line_number > 0 ? std::to_string(end.line_number - 1) : std::string("the end");
    return "darudazo: zone " + zone + " of " + named + " (lines " + std::to_string(end.own_zone_line) +
           " to " + last + ") has no Host or Region line of net " + net + " (MYNET)";
  }
  return "darudazo: " + named + " has no Host or Region line of net " + net + " (MYNET)";
}

// A net or zone number from the configuration as a line shows it: a number
// as it is, anything else in quotes, so that a blank in it shows.
std::string NumberShown(std::string_view number) {
  return IsDecimalNumber(number) ? std::string(number) : "\"" + Shown(number) + "\"";
}

// What became of a run whose net was not found, after the line that says
// why: the net and zone looked for, and the nets of that zone next to it in
// number that the search met. Nothing when MYNET is not set: its hint says
// it all.
std::optional<std::string> NetNotFoundLine(const shared::Settings& settings, std::string_view path,
                                           const SearchEnd& end) {
  if (settings.my_net.empty()) {
    return std::nullopt;
  }
  const std::string zone = NumberShown(settings.my_zone);
  std::string line = "darudazo: net " + NumberShown(settings.my_net) + " of zone " + zone +
                     " was not found in " + NodelistNamed(path);
  const std::string nearest = end.nearest.Text();
  if (!nearest.empty()) {
    line += " (the nets of zone " + zone + " next to it: " + nearest + ")";
  }
  return line + "; nothing was added, so the run ends with exit code 1";
}

// Why a weekly scan that ended at a listed number ended early, when that
// number is none to call: a placeholder that two nodes of the net share.
std::string ListedPlaceholderHint(const shared::Settings& settings, std::string_view path,
                                  const ListedEnd& end) {
  return "darudazo: line " + std::to_string(end.line_number) + " of " + NodelistNamed(path) +
         " ended the scan of net " + Shown(settings.my_net) + ": its phone number \"" +
         Shown(end.phone_number) +
         "\" is no number to call, but it is listed already, so the rest of the net was not read; WHOLENET "
         "in darudazo.cfg passes over nodes without a phone number and reads the whole net (see "
         "darudazo(1))";
}

// What a run that reads the nodelist from a terminal waits for.
std::string TerminalInputHint(std::string_view path) {
  const std::string from =
      path.empty() ? std::string("the standard input, as darudazo.cfg names no file with NODELIST")
                   : Shown(path, 255);
  return "darudazo: reading the nodelist from the terminal (" + from +
         "); type or paste its lines and end them with Ctrl-D at the start of a line, or stop the run with "
         "Ctrl-C (see darudazo.cfg(5))";
}

}  // namespace

NetSearch ScanNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                       const std::string& nodelist_path, const std::optional<std::string>& archive_member,
                       const NodeHandler& hand_on, const NumbersAhead& numbers_ahead) {
  // The archive, when the nodelist is a member of one, is read as the text
  // reader asks for its bytes: the member is never unpacked anywhere.
  std::optional<platform::ArchiveReader> archive;
  platform::TextReader reader(disk, kNodelistBufferSize);
  if (archive_member) {
    platform::ArchiveOpening opening = archive.emplace(disk).Open(nodelist_path, *archive_member);
    if (opening.outcome == platform::ArchiveOutcome::kDiskError) {
      run::StopIfInterrupted(console, platform::Status(opening.error, opening.error_cause));
    }
    if (!opening.ok()) {
      run::AbortNotFound(console, nodelist_path,
                         "darudazo: " + run::ShownFile(disk, nodelist_path) + ": cannot read " +
                             run::Printable(*archive_member) +
                             " from it: " + run::Printable(opening.Description()) +
                             "; it could be read a moment before, when it was looked for: check what "
                             "else changes it");
    }
    reader.Open(*archive);
  } else {
    platform::Status opened = reader.Open(nodelist_path);
    run::StopIfInterrupted(console, opened);
    if (!opened.ok()) {
      run::AbortNotFound(
          console, nodelist_path,
          run::FileProblemLine({disk, nodelist_path, "cannot open the nodelist for reading"}, opened) +
              "; it opened a moment before, when it was looked for: check what else moves or "
              "removes it");
    }
  }
  console.WriteLine("Adding systems, this may take a few seconds");
  // The lines on the standard error name the nodelist as the host does.
  const std::string shown_path = nodelist_path.empty() ? std::string() : run::ShownFile(disk, nodelist_path);
  // Whoever sees the run wait at a terminal learns what it waits for. A
  // question the disk cannot answer is no reason to say more or to stop.
  platform::Result<bool> from_terminal = reader.ReadsTerminal();
  if (from_terminal.ok() && *from_terminal) {
    console.terminal().WriteNote(TerminalInputHint(shown_path));
  }
  // The run never waits for more of the nodelist with systems it has not
  // written yet.
  reader.SetBeforeEachRead([&console] { console.CatchUp(); });
  const NodelistReading reading(disk, console, nodelist_path, archive ? &*archive : nullptr);
  SearchEnd search(settings.my_net);
  std::optional<ListedEnd> listed_end;
  // The standard input, a pipe or a device may be fed a line at a time by
  // someone who waits for each answer: only a plain file, or a member of
  // an archive, is read ahead.
  static const NumbersAhead kNotAhead;
  const bool read_ahead =
      archive_member.has_value() ||
      run::ValueOrStop(console, reader.ReadsPlainFile(),
                       run::FileAction{disk, nodelist_path, "cannot tell what kind of file the nodelist is"});
  const NumbersAhead& told = read_ahead ? numbers_ahead : kNotAhead;
  if (settings.whole_net) {
    search = FindNetOfZone(reader, reading, settings.my_zone, settings.my_net);
    if (search.found) {
      ScanWholeSection(reader, reading, settings, hand_on, told);
    }
  } else {
    search = FindHostLine(reader, reading, settings.my_zone, settings.my_net);
    if (search.found) {
      listed_end = ScanSection(reader, reading, settings, hand_on, told, search.line_number);
    }
  }
  // A member's check values come at its end, which the scan may have left
  // unread (it ends at the net's end, at a number listed already, or at a
  // Ctrl-Z): what it handed on stands only once the whole member is found
  // sound, and a member that is not is the read error it would be anywhere.
  if (archive) {
    reading.StopOnError(archive->ReadToEnd());
  }
  // The hints go to the standard error: the console of the run stays as it
  // is.
  platform::Terminal& terminal = console.terminal();
  const std::string named_in_hints =
      archive_member ? run::Printable(*archive_member) + " in " + shown_path : shown_path;
  if (!search.found) {
    terminal.WriteNote(MissingNetHint(settings, named_in_hints, search));
    if (std::optional<std::string> outcome = NetNotFoundLine(settings, named_in_hints, search)) {
      terminal.WriteNote(*outcome);
    }
  } else if (listed_end && !shared::HasPhoneNumber(listed_end->phone_number)) {
    terminal.WriteNote(ListedPlaceholderHint(settings, named_in_hints, *listed_end));
  }
  // The rest of a plain nodelist is never read.
  run::StopOnError(console, reader.Close(), run::FileAction{disk, nodelist_path, "cannot close"});
  if (archive) {
    run::StopOnError(console, archive->Close(), run::FileAction{disk, nodelist_path, "cannot close"});
  }
  return search.found ? NetSearch::kFound : NetSearch::kNotFound;
}

}  // namespace nodelist
