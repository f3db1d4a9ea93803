#include "display/display_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/stop.h"

namespace display {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Normal cyan, and bright cyan on black: the two colours of the ANSI list.
constexpr std::string_view kNormalCyan = "\x1B[0;0;36m";
constexpr std::string_view kBrightCyan = "\x1B[1;36;40m";
// The line under a configured header, one per character of its text.
constexpr char kHorizontalLine = '\xC4';
// The columns the name and the sysop are padded to, when they are shorter.
constexpr std::size_t kNameWidth = 35;
constexpr std::size_t kSysopWidth = 21;

// One entry line of a display list, put together without allocating: the
// record's fields are short, so the longest line fits.
class EntryLine {
 public:
  EntryLine& Append(std::string_view text) {
    std::memcpy(bytes_.data() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  // `text`, then blanks up to `width` when it is shorter.
  EntryLine& Padded(std::string_view text, std::size_t width) {
    Append(text);
    std::size_t blanks = text.size() < width ? width - text.size() : 0;
    std::memset(bytes_.data() + size_, ' ', blanks);
    size_ += blanks;
    return *this;
  }
  std::string_view text() const { return std::string_view(bytes_.data(), size_); }

 private:
  // Three blanks, two colours of at most 16 bytes, the name and sysop
  // fields with their padding (at most the sum of field and column), the
  // phone field and the line end.
  static constexpr std::size_t kLongest = 3 + 2 * 16 + shared::kName.capacity + kNameWidth +
                                          shared::kSysop.capacity + kSysopWidth + shared::kPhone.capacity + 2;
  static_assert(kBrightCyan.size() <= 16 && kNormalCyan.size() <= 16);
  std::array<char, kLongest> bytes_;
  std::size_t size_ = 0;
};

// The line under the header: under a configured header exactly its text,
// wherever the centring put it; else the configured separator.
std::string SeparatorFor(const shared::Settings& settings) {
  if (!settings.header_given) {
    return settings.separator_line;
  }
  std::size_t position = settings.header_line.find(settings.header_text);
  std::size_t indent = position == std::string::npos ? 0 : position;
  return std::string(indent, ' ') + std::string(settings.header_text.size(), kHorizontalLine);
}

// The one of the `kept` files that `name` names, under whatever spelling:
// creating a display list there would empty it. A file that cannot be told
// apart counts as one of them. Nothing when `name` is none of them.
std::optional<std::string_view> KeptFileNamed(platform::Disk& disk, const std::string& name,
                                              std::span<const std::string_view> kept) {
  for (std::string_view file : kept) {
    auto same = disk.SameFile(name, file);
    if (!same.ok() || *same) {
      return file;
    }
  }
  return std::nullopt;
}

// The phone number without the operator's own prefix, which the callers of
// the board need not dial.
std::string_view ShownPhone(std::string_view phone, std::string_view my_zip) {
  if (!my_zip.empty() && phone.starts_with(my_zip)) {
    phone.remove_prefix(my_zip.size());
  }
  return phone;
}

}  // namespace

void ReportDisplaySettings(run::Console& console, const shared::Settings& settings) {
  if (settings.lists_enabled) {
    console.WriteLine("ANS/ASC files will be written.");
    console.WriteLine({"Files: ", settings.ansi_list_name, ", ", settings.ascii_list_name});
    if (settings.header_given) {
      console.WriteLine("Headerline defined");
    }
    if (settings.footer_given) {
      console.WriteLine("Footerline defined");
    }
  }
  if (settings.list_mail_only) {
    console.WriteLine("Mail only systems will be listed");
  }
  if (settings.list_non_cm) {
    console.WriteLine("NonCm systems will be listed");
  }
  if (settings.scan_mode == shared::ScanMode::kWholeNet) {
    console.WriteLine("Whole net will be scanned");
  }
}

DisplayLists::DisplayLists(platform::Disk& disk, run::Console& console, const shared::Settings& settings)
    : disk_(disk),
      console_(console),
      settings_(settings),
      lists_{List{platform::ReplacingFile(disk), "ANSI", "Problem creating ANSI files",
                  &shared::Settings::ansi_list_name},
             List{platform::ReplacingFile(disk), "ASCII", "Problem creating ASCII files",
                  &shared::Settings::ascii_list_name}} {}

void DisplayLists::Create(std::initializer_list<std::string_view> kept) {
  enabled_ = settings_.lists_enabled;
  if (enabled_) {
    for (List& list : lists_) {
      CreateList(list, kept);
    }
  }
}

void DisplayLists::CreateList(List& list, std::span<const std::string_view> kept) {
  // The two lists are created together; a list that cannot be created
  // turns both off, and the run goes on without them.
  const std::string& name = NameOf(list);
  const List& ansi = lists_[0];
  const std::string shown = run::ShownFile(disk_, name, run::EmptyNameIs::kStandardOutput);
  const std::string cannot_create = "cannot create the " + std::string(list.which) + " display list";
  const run::FileAction creating{disk_, name, cannot_create, run::EmptyNameIs::kStandardOutput};
  std::string why;
  if (&list != &ansi && platform::NameOneFile(disk_, name, NameOf(ansi))) {
    // Written into the ANSI list's own file, the two lists would be one.
    why = "darudazo: " + shown +
          ": not written as the ASCII display list: it is the ANSI display list's file; give each list a "
          "name of its own (ANSIPATH, ASCIIPATH)";
  } else if (platform::Result<platform::FileKind> kind = disk_.KindOf(name); !kind.ok()) {
    // What cannot be told cannot be created.
    why = run::FileProblemLine(creating, kind.status());
  } else if (std::optional<std::string_view> kept_file =
                 // A name that is not there names none of them, and every
                 // look at such a name lists its directory for another
                 // letter case: it is looked at once.
             kind.value().type == platform::FileType::kMissing ? std::nullopt
                                                               : KeptFileNamed(disk_, name, kept)) {
    why = "darudazo: " + shown + ": not written as the " + std::string(list.which) + " display list: it is " +
          run::ShownFile(disk_, *kept_file) +
          ", which the run reads or keeps; give each list a name of its own (ANSIPATH, ASCIIPATH)";
  } else {
    // The ANSI list's temporary is not the ASCII list's to take.
    std::vector<std::string> in_use;
    if (&list != &ansi && !ansi.file.temporary().empty()) {
      in_use.push_back(ansi.file.temporary());
    }
    platform::Status status = list.file.Open(name, in_use);
    if (status.ok()) {
      NoteHowWritten(list);
    } else {
      why = run::FileProblemLine(creating, status);
    }
  }
  if (!why.empty()) {
    console_.SetColour(run::kLightCyan);
    console_.WriteLine(list.problem);
    console_.SetColour(run::kCyan);
    console_.Note(why + "; the display lists are off for this run");
    enabled_ = false;
  }
}

namespace {

std::string TakenByText(platform::TakenBy taken_by) {
  switch (taken_by) {
    case platform::TakenBy::kAnotherUsersFile:
      return "another user's file has that name";
    case platform::TakenBy::kLink:
      return "a symbolic link has that name";
    case platform::TakenBy::kTheFileItself:
      return "it is the list's own name, or cannot be told apart from it";
    case platform::TakenBy::kNoPlainFile:
      return "something that is not a left-over temporary has that name";
  }
  return {};
}

// Why a list is written in place, as the line on the standard error says it.
std::string InPlaceText(const platform::ReplacingFile& file) {
  const std::string cause = " (" + platform::CauseText(file.in_place_cause()) + ")";
  switch (file.in_place_reason()) {
    case platform::InPlaceReason::kNone:
      break;
    case platform::InPlaceReason::kSymbolicLink:
      return "it is a symbolic link, which stays as it is";
    case platform::InPlaceReason::kHardLinks:
      return "it has more than one name (hard links), and each is to show this week's list";
    case platform::InPlaceReason::kNoRename:
      return "its directory does not let this user replace it (no write permission, or sticky and the "
             "list another user's)";
    case platform::InPlaceReason::kNoTemporary:
      return "no temporary file can be made beside it" + cause;
    case platform::InPlaceReason::kAttributes:
      return "its ACL or extended attributes cannot be given to a new file" + cause;
    case platform::InPlaceReason::kUnknown:
      return "it cannot be told whether a new file may take its place" + cause;
    case platform::InPlaceReason::kRenameRefused:
      return "the new list could not be renamed into its place" + cause;
  }
  return {};
}

}  // namespace

void DisplayLists::NoteHowWritten(const List& list) {
  const platform::ReplacingFile& file = list.file;
  const std::vector<platform::PassedOver>& passed_over = file.passed_over();
  for (std::size_t i = 0; i < passed_over.size(); ++i) {
    const platform::PassedOver& passed = passed_over[i];
    const bool last = i + 1 == passed_over.size();
    const std::string instead =
        last && !file.temporary().empty()
            ? "; it is written under " + run::ShownFile(disk_, file.temporary()) + " instead"
            : "";
    console_.Note("darudazo: " + run::ShownFile(disk_, passed.name) + ": not used as the temporary name of " +
                  run::ShownFile(disk_, NameOf(list)) + ", the " + std::string(list.which) +
                  " display list: " + TakenByText(passed.taken_by) + instead);
  }
  NoteInPlace(list);
}

void DisplayLists::NoteInPlace(const List& list) {
  if (list.file.way() == platform::ReplacingWay::kInPlace) {
    console_.Note("darudazo: " + run::ShownFile(disk_, NameOf(list)) + ": the " + std::string(list.which) +
                  " display list is written in place at the end of the run, not replaced by a "
                  "rename: " +
                  InPlaceText(list.file));
  }
}

run::FileAction DisplayLists::Doing(const List& list, std::string_view doing) const {
  return run::FileAction{disk_, NameOf(list), doing, run::EmptyNameIs::kStandardOutput};
}

void DisplayLists::WriteTo(List& list, std::string_view bytes) {
  run::StopOnError(console_, list.file.Write(bytes), Doing(list, "cannot write the display list"));
}

void DisplayLists::WriteHeader() {
  const std::string header = settings_.header_line + std::string(kLineEnd);
  WriteTo(lists_[0], std::string(kNormalCyan) + header);
  WriteTo(lists_[1], header);
  const std::string separator = SeparatorFor(settings_) + std::string(kLineEnd) + std::string(kLineEnd);
  WriteTo(lists_[0], separator);
  WriteTo(lists_[1], separator);
}

void DisplayLists::WriteEntry(const shared::BbsListRecord& record, const shared::ListingFlags& flags) {
  if (!enabled_) {
    return;
  }
  // Systems without CM and mail-only systems are listed only on request.
  if (flags.is_non_cm && !settings_.list_non_cm) {
    return;
  }
  if (flags.is_mail_only && !settings_.list_mail_only) {
    return;
  }
  const std::string_view name = shared::FieldView(record, shared::kName);
  const std::string_view sysop = shared::FieldView(record, shared::kSysop);
  const std::string_view shown_phone =
      ShownPhone(shared::FieldView(record, shared::kPhone), settings_.my_zip);

  // A run that lists nothing gets no header, so it waits for the first entry.
  if (!header_written_) {
    WriteHeader();
    header_written_ = true;
  }

  // Both lines are put together in place: the fields are short, and an
  // entry is written for most systems a run adds.
  EntryLine ansi;
  ansi.Append("   ").Append(kBrightCyan).Padded(name, kNameWidth).Padded(sysop, kSysopWidth);
  ansi.Append(kNormalCyan).Append(shown_phone).Append(kLineEnd);
  WriteTo(lists_[0], ansi.text());
  EntryLine ascii;
  ascii.Append("   ")
      .Padded(name, kNameWidth)
      .Padded(sysop, kSysopWidth)
      .Append(shown_phone)
      .Append(kLineEnd);
  WriteTo(lists_[1], ascii.text());
}

void DisplayLists::Finish() {
  if (enabled_) {
    // The footer ends the file: no line end after it.
    WriteTo(lists_[0], std::string(kLineEnd) + std::string(kBrightCyan) + settings_.footer_line);
    WriteTo(lists_[1], std::string(kLineEnd) + settings_.footer_line);
  }
  // A list created when the other one could not be stays empty, and takes
  // last week's place all the same.
  for (List& list : lists_) {
    if (list.file.is_open()) {
      run::StopOnError(console_, list.file.Complete(),
                       Doing(list, "cannot put the display list on the disk (write, sync or close)"));
    }
  }
}

void DisplayLists::PutInPlace() {
  // Both lists are renamed first, and then each directory that got a new
  // name is synced once: two lists beside each other cost one sync.
  std::vector<const List*> renamed;
  auto sync_names = [&] {
    for (std::size_t i = 0; i < renamed.size(); ++i) {
      const List& list = *renamed[i];
      if (i > 0 && platform::InOneDirectory(disk_, NameOf(*renamed[0]), NameOf(list))) {
        continue;
      }
      run::StopOnError(console_, disk_.SyncDirectoryOf(NameOf(list)),
                       Doing(list, "cannot put the new display list in place"));
    }
  };
  for (List& list : lists_) {
    if (!list.file.is_open()) {
      continue;
    }
    const bool by_rename = list.file.way() == platform::ReplacingWay::kRename;
    const platform::Status committed = list.file.Commit(platform::NameSync::kByCaller);
    if (list.file.renamed()) {
      renamed.push_back(&list);
    }
    if (!committed.ok()) {
      // What was put in place stays there, on the disk as well.
      sync_names();
      run::StopOnError(console_, committed, Doing(list, "cannot put the new display list in place"));
    }
    if (by_rename) {
      NoteInPlace(list);
    }
  }
  sync_names();
}

void DisplayLists::TakeBack() {
  for (List& list : lists_) {
    list.file.Abandon();
  }
}

}  // namespace display
