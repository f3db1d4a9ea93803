#include "display/display_lists.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_writer.h"
#include "run/stop.h"
#include "shared/list_record.h"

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

// Writes one piece to a display list. A list that was never created counts
// as a file that is not open.
void WriteTo(run::Console& console, const std::unique_ptr<platform::TextWriter>& list,
             std::string_view bytes) {
  run::StopOnError(console, list ? list->Write(bytes) : platform::Status(platform::kFileNotOpen));
}

// Puts a display list on stable storage and closes it.
void CloseList(run::Console& console, const std::unique_ptr<platform::TextWriter>& list) {
  run::StopOnError(console, list ? list->Sync() : platform::Status(platform::kFileNotOpen));
  run::StopOnError(console, list->Close());
}

// The line under the header: under a configured header exactly its text,
// wherever the centring put it; else the configured separator.
std::string SeparatorFor(const shared::Settings& settings) {
  if (!settings.HeaderGiven) {
    return settings.SeparatorLine;
  }
  std::size_t position = settings.HeaderLine.find(settings.HeaderText);
  std::size_t indent = position == std::string::npos ? 0 : position;
  return std::string(indent, ' ') + std::string(settings.HeaderText.size(), kHorizontalLine);
}

// The header line and the separator, to both lists.
void WriteListHeader(run::Console& console, const shared::Settings& settings, run::DisplayListFiles& lists) {
  const std::string header = settings.HeaderLine + std::string(kLineEnd);
  WriteTo(console, lists.AnsiList, std::string(kNormalCyan) + header);
  WriteTo(console, lists.AsciiList, header);
  const std::string separator = SeparatorFor(settings) + std::string(kLineEnd) + std::string(kLineEnd);
  WriteTo(console, lists.AnsiList, separator);
  WriteTo(console, lists.AsciiList, separator);
}

// True when `name` is one of the files that the run reads or keeps, under
// whatever spelling: creating a display list there would empty it. A file
// that cannot be told apart counts as one of them.
bool NamesAFileOfTheRun(platform::Disk& disk, run::Console& console, const run::RunState& state,
                        const std::string& name) {
  for (std::string_view kept :
       {std::string_view(state.ListPath), std::string_view(state.BbsConfigPath),
        std::string_view(run::kConfigFileName), std::string_view(state.NodelistPath)}) {
    auto same = disk.SameFile(name, kept);
    run::StopIfInterrupted(console, same.status());
    if (!same.ok() || *same) {
      return true;
    }
  }
  return false;
}

// The two display lists are created together; a list that cannot be created
// turns both off, and the run goes on without them.
void CreateDisplayList(run::RunContext& run, std::unique_ptr<platform::TextWriter>& list,
                       const std::string& name, std::string_view problem) {
  list = std::make_unique<platform::TextWriter>(run.host.disk);
  bool created = false;
  if (!NamesAFileOfTheRun(run.host.disk, run.console, run.state, name)) {
    platform::Status status = list->Create(name);
    run::StopIfInterrupted(run.console, status);
    created = status.ok();
  }
  if (!created) {
    run.console.SetColour(run::kLightCyan);
    run.console.WriteLine(problem);
    run.console.SetColour(run::kCyan);
    run.settings.ListsEnabled = false;
  }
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

void ReportDisplaySettings(run::RunContext& run) {
  const shared::Settings& settings = run.settings;
  run::Console& console = run.console;
  if (settings.ListsEnabled) {
    console.WriteLine("ANS/ASC files will be written.");
    console.WriteLine({"Files: ", settings.AnsiListName, ", ", settings.AsciiListName});
    if (settings.HeaderGiven) {
      console.WriteLine("Headerline defined");
    }
    if (settings.FooterGiven) {
      console.WriteLine("Footerline defined");
    }
  }
  if (settings.ListMailOnly) {
    console.WriteLine("Mail only systems will be listed");
  }
  if (settings.ListNonCm) {
    console.WriteLine("NonCm systems will be listed");
  }
  if (settings.WholeNet) {
    console.WriteLine("Whole net will be scanned");
  }
}

void CreateDisplayLists(run::RunContext& run) {
  if (run.settings.ListsEnabled) {
    run::DisplayListFiles& lists = run.state.DisplayLists;
    CreateDisplayList(run, lists.AnsiList, run.settings.AnsiListName, "Problem creating ANSI files");
    CreateDisplayList(run, lists.AsciiList, run.settings.AsciiListName, "Problem creating ASCII files");
  }
}

void WriteListEntry(run::Console& console, const shared::Settings& settings, run::DisplayListFiles& lists,
                    const shared::BbsListRecord& record, const shared::ListingFlags& flags) {
  if (!settings.ListsEnabled) {
    return;
  }
  // Systems without CM and mail-only systems are listed only on request.
  if (flags.IsNonCm && !settings.ListNonCm) {
    return;
  }
  if (flags.IsMailOnly && !settings.ListMailOnly) {
    return;
  }
  const std::string_view name = shared::FieldView(record, shared::kName);
  const std::string_view sysop = shared::FieldView(record, shared::kSysop);
  const std::string_view shown_phone = ShownPhone(shared::FieldView(record, shared::kPhone), settings.MyZip);

  // A run that lists nothing gets no header, so it waits for the first entry.
  if (!lists.HeaderWritten) {
    WriteListHeader(console, settings, lists);
    lists.HeaderWritten = true;
  }

  // Both lines are put together in place: the fields are short, and an
  // entry is written for most systems a run adds.
  EntryLine ansi;
  ansi.Append("   ").Append(kBrightCyan).Padded(name, kNameWidth).Padded(sysop, kSysopWidth);
  ansi.Append(kNormalCyan).Append(shown_phone).Append(kLineEnd);
  WriteTo(console, lists.AnsiList, ansi.text());
  EntryLine ascii;
  ascii.Append("   ")
      .Padded(name, kNameWidth)
      .Padded(sysop, kSysopWidth)
      .Append(shown_phone)
      .Append(kLineEnd);
  WriteTo(console, lists.AsciiList, ascii.text());
}

void FinishDisplayLists(run::RunContext& run) {
  if (!run.settings.ListsEnabled) {
    return;
  }
  run::DisplayListFiles& lists = run.state.DisplayLists;
  // The footer ends the file: no line end after it.
  WriteTo(run.console, lists.AnsiList,
          std::string(kLineEnd) + std::string(kBrightCyan) + run.settings.FooterLine);
  WriteTo(run.console, lists.AsciiList, std::string(kLineEnd) + run.settings.FooterLine);
  CloseList(run.console, lists.AnsiList);
  CloseList(run.console, lists.AsciiList);
}

}  // namespace display
