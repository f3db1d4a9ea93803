#include "nodelist/node_source.h"

#include <string_view>
#include <utility>

#include "nodelist/node_line.h"
#include "run/stop.h"
#include "shared/phone_number.h"

namespace nodelist {

NodeSource::NodeSource(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                       std::string nodelist_path, std::optional<std::string> archive_member)
    : disk_(disk),
      console_(console),
      settings_(settings),
      nodelist_path_(std::move(nodelist_path)),
      archive_member_(std::move(archive_member)),
      reader_(disk, kNodelistBufferSize),
      search_(settings.my_net) {}

void NodeSource::Open() {
  // The archive, when the nodelist is a member of one, is read as the text
  // reader asks for its bytes: the member is never unpacked anywhere.
  if (archive_member_) {
    platform::ArchiveOpening opening = archive_.emplace(disk_).Open(nodelist_path_, *archive_member_);
    if (!opening.ok()) {
      run::AbortNotFound(console_, nodelist_path_,
                         "darudazo: " + run::ShownFile(disk_, nodelist_path_) + ": cannot read " +
                             run::Printable(*archive_member_) +
                             " from it: " + run::Printable(opening.Description()) +
                             "; it could be read a moment before, when it was looked for: check what "
                             "else changes it");
    }
    reader_.Open(*archive_);
  } else {
    platform::Status opened = reader_.Open(nodelist_path_);
    if (!opened.ok()) {
      run::AbortNotFound(
          console_, nodelist_path_,
          run::FileProblemLine({disk_, nodelist_path_, "cannot open the nodelist for reading"}, opened) +
              "; it opened a moment before, when it was looked for: check what else moves or "
              "removes it");
    }
  }
  console_.WriteLine("Adding systems, this may take a few seconds");
  // Whoever sees the run wait at a terminal learns what it waits for. A
  // question the disk cannot answer is no reason to say more or to stop.
  platform::Result<bool> from_terminal = reader_.ReadsTerminal();
  if (from_terminal.ok() && *from_terminal) {
    console_.Note(
        TerminalInputHint(nodelist_path_.empty() ? std::string() : run::ShownFile(disk_, nodelist_path_)));
  }
  reading_.emplace(disk_, console_, nodelist_path_, archive_ ? &*archive_ : nullptr);
  search_ = settings_.scan_mode == shared::ScanMode::kWholeNet
                ? FindNetOfZone(reader_, *reading_, settings_.my_zone, settings_.my_net)
                : FindHostLine(reader_, *reading_, settings_.my_zone, settings_.my_net);
  in_net_ = search_.found;
  line_number_ = search_.line_number;
}

const shared::NodeEntry* NodeSource::Next() {
  while (in_net_ && !reading_->ValueOrStop(reader_.AtEnd())) {
    std::string_view line = reading_->ValueOrStop(reader_.ReadLineView());
    ++line_number_;
    if (settings_.scan_mode == shared::ScanMode::kWholeNet) {
      // The section ends at the next Zone, Region or Host line.
      const LineRole role = RoleOf(line);
      if (role == LineRole::kZone || role == LineRole::kRegion || role == LineRole::kHost) {
        break;
      }
      if (role == LineRole::kPassedOver) {
        continue;
      }
    } else {
      if (EndsSection(line)) {
        break;
      }
      if (IsPassedOverInSection(line)) {
        continue;
      }
    }
    node_ = ParseNodeLine(line, settings_.my_zone, settings_.my_net);
    return &node_;
  }
  in_net_ = false;
  return nullptr;
}

void NodeSource::EndAtListedNumber() {
  in_net_ = false;
  listed_end_ = ListedEnd{line_number_, node_.phone_number};
}

std::string NodeSource::NamedInHints() const {
  const std::string shown_path =
      nodelist_path_.empty() ? std::string() : run::ShownFile(disk_, nodelist_path_);
  return archive_member_ ? run::Printable(*archive_member_) + " in " + shown_path : shown_path;
}

NetSearch NodeSource::Finish() {
  // A member's check values come at its end, which the scan may have left
  // unread (it ends at the net's end, at a number listed already, or at a
  // Ctrl-Z): what it gave stands only once the whole member is found sound,
  // and a member that is not is the read error it would be anywhere.
  if (archive_) {
    reading_->StopOnError(archive_->ReadToEnd());
  }
  // The hints go to the standard error: the console of the run stays as it
  // is.
  if (!search_.found) {
    console_.Note(MissingNetHint(settings_, NamedInHints(), search_));
    if (std::optional<std::string> outcome = NetNotFoundLine(settings_, NamedInHints(), search_)) {
      console_.Note(*outcome);
    }
  } else if (listed_end_ && !shared::HasPhoneNumber(listed_end_->phone_number)) {
    console_.Note(ListedPlaceholderHint(settings_, NamedInHints(), *listed_end_));
  }
  // The rest of a plain nodelist is never read.
  run::StopOnError(console_, reader_.Close(), run::FileAction{disk_, nodelist_path_, "cannot close"});
  if (archive_) {
    run::StopOnError(console_, archive_->Close(), run::FileAction{disk_, nodelist_path_, "cannot close"});
  }
  return search_.found ? NetSearch::kFound : NetSearch::kNotFound;
}

}  // namespace nodelist
