#include "display/display_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/temporary_name.h"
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

// True when `name` is one of the `kept` files, under whatever spelling:
// creating a display list there would empty it. A file that cannot be told
// apart counts as one of them.
// The one of the `kept` files that `name` names, under whatever spelling:
// creating a display list there would empty it. A file that cannot be told
// apart counts as one of them. Nothing when `name` is none of them.
std::optional<std::string_view> KeptFileNamed(platform::Disk& disk, run::Console& console,
                                              const std::string& name,
                                              std::span<const std::string_view> kept) {
  for (std::string_view file : kept) {
    auto same = disk.SameFile(name, file);
    run::StopIfInterrupted(console, same.status());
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
  if (settings.whole_net) {
    console.WriteLine("Whole net will be scanned");
  }
}

DisplayLists::DisplayLists(platform::Disk& disk, run::Console& console, shared::Settings& settings)
    : disk_(disk), console_(console), settings_(settings), ansi_list_(disk), ascii_list_(disk) {}

void DisplayLists::Create(std::initializer_list<std::string_view> kept) {
  if (settings_.lists_enabled) {
    CreateList(ansi_list_, settings_.ansi_list_name, "Problem creating ANSI files", kept);
    CreateList(ascii_list_, settings_.ascii_list_name, "Problem creating ASCII files", kept);
  }
}

void DisplayLists::CreateList(platform::TextWriter& list, const std::string& name, std::string_view problem,
                              std::span<const std::string_view> kept) {
  // The two lists are created together; a list that cannot be created
  // turns both off, and the run goes on without them.
  const std::string_view which = &list == &ansi_list_ ? "ANSI" : "ASCII";
  const std::string shown = run::ShownFile(disk_, name, run::EmptyNameIs::kStandardOutput);
  std::string why;
  if (&list == &ascii_list_ && SameName(name, settings_.ansi_list_name)) {
    // Written into the ANSI list's own file, the two lists would be one.
    why = "darudazo: " + shown +
          ": not written as the ASCII display list: it is the ANSI display list's file; give each list a "
          "name of its own (ANSIPATH, ASCIIPATH)";
  } else if (std::optional<std::string_view> kept_file = KeptFileNamed(disk_, console_, name, kept)) {
    why = "darudazo: " + shown + ": not written as the " + std::string(which) + " display list: it is " +
          run::ShownFile(disk_, *kept_file) +
          ", which the run reads or keeps; give each list a name of its own (ANSIPATH, ASCIIPATH)";
  } else {
    platform::Status status = CreateFile(list, name, TemporaryOf(list));
    run::StopIfInterrupted(console_, status);
    if (!status.ok()) {
      why = run::FileProblemLine(
          run::FileAction{disk_, name, "cannot create the " + std::string(which) + " display list",
                          run::EmptyNameIs::kStandardOutput},
          status);
    }
  }
  if (!why.empty()) {
    console_.SetColour(run::kLightCyan);
    console_.WriteLine(problem);
    console_.SetColour(run::kCyan);
    console_.terminal().WriteNote(why + "; the display lists are off for this run");
    settings_.lists_enabled = false;
  }
}

platform::Status DisplayLists::CreateFile(platform::TextWriter& list, const std::string& name,
                                          std::string& temporary) {
  temporary.clear();
  if (!name.empty()) {
    auto kind = disk_.KindOf(name);
    run::StopIfInterrupted(console_, kind.status());
    auto may_create = disk_.MayCreateIn(name);
    run::StopIfInterrupted(console_, may_create.status());
    // A link is written through, as before: the link and what it leads to
    // stay where the sysop put them.
    if (kind.ok() && !kind.value().symbolic_link &&
        (kind.value().type == platform::FileType::kMissing ||
         (kind.value().type == platform::FileType::kRegular && MayBeWritten(name))) &&
        may_create.ok() && *may_create) {
      temporary = TemporaryNameOf(name);
    }
  }
  // Two lists whose names differ only after the first two characters of
  // their extension would share a temporary: the second is written in
  // place.
  if (!temporary.empty() && &list == &ascii_list_ && !ansi_temporary_.empty() &&
      SameName(temporary, ansi_temporary_)) {
    temporary.clear();
  }
  if (!temporary.empty()) {
    // A temporary of a run that did not finish goes; anything else under
    // that name is left alone, and the list written in place.
    auto left_behind = disk_.KindOf(temporary);
    if (left_behind.ok() && left_behind.value().type == platform::FileType::kRegular &&
        !left_behind.value().symbolic_link) {
      (void)disk_.Remove(temporary);
    }
    platform::Status created = list.CreateNew(temporary);
    run::StopIfInterrupted(console_, created);
    if (created.ok()) {
      auto kind = disk_.KindOf(name);
      if (kind.ok() && kind.value().type == platform::FileType::kRegular) {
        // As far as the process may: a list it cannot give them keeps the
        // process's own.
        (void)list.CopyPermissionsFrom(name);
      }
      return created;
    }
    temporary.clear();
  }
  return list.Create(name);
}

bool DisplayLists::SameName(const std::string& name, const std::string& other) {
  if (name.empty() || other.empty()) {
    return false;
  }
  // Names that cannot be told apart count as one.
  auto same = disk_.SameFile(name, other);
  run::StopIfInterrupted(console_, same.status());
  if (!same.ok() || *same) {
    return true;
  }
  // Names not there yet: one file once the first is created, as a name is
  // found again in any letter case, through "." and "..".
  auto normal = [this](const std::string& path) {
    std::string text = std::filesystem::path(disk_.HostPath(path)).lexically_normal().string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
  };
  return normal(name) == normal(other);
}

bool DisplayLists::MayBeWritten(const std::string& name) {
  // A list that may not be written (read-only, someone else's) is not
  // replaced either: it fails to be created, as it always did.
  auto opened = disk_.Open(name, platform::OpenMode::kReadWrite);
  run::StopIfInterrupted(console_, opened.status());
  if (!opened.ok()) {
    return false;
  }
  (void)disk_.Close(*opened);
  return true;
}

const std::string& DisplayLists::NameOf(const platform::TextWriter& list) const {
  return &list == &ansi_list_ ? settings_.ansi_list_name : settings_.ascii_list_name;
}

std::string& DisplayLists::TemporaryOf(const platform::TextWriter& list) {
  return &list == &ansi_list_ ? ansi_temporary_ : ascii_temporary_;
}

run::FileAction DisplayLists::Doing(const platform::TextWriter& list, std::string_view doing) const {
  return run::FileAction{disk_, NameOf(list), doing, run::EmptyNameIs::kStandardOutput};
}

void DisplayLists::WriteTo(platform::TextWriter& list, std::string_view bytes) {
  run::StopOnError(console_, list.Write(bytes), Doing(list, "cannot write the display list"));
}

void DisplayLists::WriteHeader() {
  const std::string header = settings_.header_line + std::string(kLineEnd);
  WriteTo(ansi_list_, std::string(kNormalCyan) + header);
  WriteTo(ascii_list_, header);
  const std::string separator = SeparatorFor(settings_) + std::string(kLineEnd) + std::string(kLineEnd);
  WriteTo(ansi_list_, separator);
  WriteTo(ascii_list_, separator);
}

void DisplayLists::WriteEntry(const shared::BbsListRecord& record, const shared::ListingFlags& flags) {
  if (!settings_.lists_enabled) {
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
  WriteTo(ansi_list_, ansi.text());
  EntryLine ascii;
  ascii.Append("   ")
      .Padded(name, kNameWidth)
      .Padded(sysop, kSysopWidth)
      .Append(shown_phone)
      .Append(kLineEnd);
  WriteTo(ascii_list_, ascii.text());
}

void DisplayLists::CloseList(platform::TextWriter& list) {
  if (!list.is_open()) {
    return;
  }
  // Synced before it is closed and put in place, so that the list that
  // takes last week's place is whole on disk.
  run::StopOnError(console_, list.Sync(), Doing(list, "cannot put the display list on the disk (sync)"));
  run::StopOnError(console_, list.Close(), Doing(list, "cannot close the display list"));
  run::StopOnError(console_, Replace(list), Doing(list, "cannot put the new display list in place"));
}

platform::Status DisplayLists::Replace(const platform::TextWriter& list) {
  std::string& temporary = TemporaryOf(list);
  if (temporary.empty()) {
    return {};
  }
  const std::string& name = NameOf(list);
  platform::Status renamed = disk_.Rename(temporary, name);
  if (!renamed.ok()) {
    // Where the directory lets no one replace another's file (a sticky
    // directory), the list is copied into last week's in place.
    platform::Status copied = CopyInPlace(temporary, name);
    if (!copied.ok()) {
      return copied;
    }
    (void)disk_.Remove(temporary);
  }
  temporary.clear();
  return disk_.SyncDirectoryOf(name);
}

platform::Status DisplayLists::CopyInPlace(const std::string& from, const std::string& to) {
  auto source = disk_.Open(from, platform::OpenMode::kRead);
  if (!source.ok()) {
    return source.status();
  }
  platform::TextWriter target(disk_);
  platform::Status status = target.Create(to);
  std::vector<std::byte> block(64 * 1024);
  while (status.ok()) {
    auto read = disk_.Read(*source, block);
    if (!read.ok()) {
      status = read.status();
      break;
    }
    if (*read == 0) {
      break;
    }
    status = target.Write(std::string_view(reinterpret_cast<const char*>(block.data()), *read));
  }
  if (status.ok()) {
    status = target.Sync();
  }
  platform::Status closed = target.Close();
  (void)disk_.Close(*source);
  return status.ok() ? closed : status;
}

void DisplayLists::Finish() {
  if (settings_.lists_enabled) {
    // The footer ends the file: no line end after it.
    WriteTo(ansi_list_, std::string(kLineEnd) + std::string(kBrightCyan) + settings_.footer_line);
    WriteTo(ascii_list_, std::string(kLineEnd) + settings_.footer_line);
  }
  // A list created when the other one could not be stays empty, and takes
  // last week's place all the same.
  CloseList(ansi_list_);
  CloseList(ascii_list_);
}

void DisplayLists::KeepAfterStop() {
  // The stop has its own exit code already: whatever fails here leaves last
  // week's list where it is.
  for (platform::TextWriter* list : {&ansi_list_, &ascii_list_}) {
    if (list->is_open()) {
      (void)list->Sync();
      if (list->Close().ok()) {
        (void)Replace(*list);
      }
    }
  }
}

}  // namespace display
