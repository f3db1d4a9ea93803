#include "display/display_lists.h"

#include <string>
#include <string_view>

#include "shared/list_record.h"
#include "run/stop.h"
#include "platform/text_writer.h"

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

std::string Fill(std::string_view text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ');
}

// Writes one piece to a display list. A list that was never created counts
// as a file that is not open.
void WriteTo(run::RunContext& run, const std::unique_ptr<platform::TextWriter>& list,
             std::string_view bytes) {
  run::StopOnError(run.console,
                      list ? list->Write(bytes) : platform::Status(platform::kFileNotOpen));
}

void CloseList(run::RunContext& run, const std::unique_ptr<platform::TextWriter>& list) {
  run::StopOnError(run.console, list ? list->Sync() : platform::Status(platform::kFileNotOpen));
  run::StopOnError(run.console, list->Close());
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

void WriteListEntry(run::RunContext& run, const shared::ListingFlags& flags) {
  const shared::Settings& settings = run.settings;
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
  const std::string name = shared::GetField(run.state.RecordBuffer, shared::kName);
  const std::string sysop = shared::GetField(run.state.RecordBuffer, shared::kSysop);
  const std::string phone = shared::GetField(run.state.RecordBuffer, shared::kPhone);
  const std::string_view shown_phone = ShownPhone(phone, settings.MyZip);

  // A run that lists nothing gets no header, so it waits for the first entry.
  if (!run.state.ListHeaderWritten) {
    WriteListHeader(run);
    run.state.ListHeaderWritten = true;
  }

  const std::string columns = name + Fill(name, kNameWidth) + sysop + Fill(sysop, kSysopWidth);
  WriteTo(run, run.state.AnsiList,
          "   " + std::string(kBrightCyan) + columns + std::string(kNormalCyan) +
              std::string(shown_phone) + std::string(kLineEnd));
  WriteTo(run, run.state.AsciiList, "   " + columns + std::string(shown_phone) + std::string(kLineEnd));
}

void WriteListHeader(run::RunContext& run) {
  shared::Settings& settings = run.settings;
  const std::string header = settings.HeaderLine + std::string(kLineEnd);
  WriteTo(run, run.state.AnsiList, std::string(kNormalCyan) + header);
  WriteTo(run, run.state.AsciiList, header);

  if (settings.HeaderGiven) {
    // Underline exactly the configured text, wherever its centring put it.
    std::size_t position = settings.HeaderLine.find(settings.HeaderText);
    std::size_t indent = position == std::string::npos ? 0 : position;
    settings.SeparatorLine =
        std::string(indent, ' ') + std::string(settings.HeaderText.size(), kHorizontalLine);
  }
  const std::string separator = settings.SeparatorLine + std::string(kLineEnd) + std::string(kLineEnd);
  WriteTo(run, run.state.AnsiList, separator);
  WriteTo(run, run.state.AsciiList, separator);
}

void FinishDisplayLists(run::RunContext& run) {
  if (!run.settings.ListsEnabled) {
    return;
  }
  // The footer ends the file: no line end after it.
  WriteTo(run, run.state.AnsiList,
          std::string(kLineEnd) + std::string(kBrightCyan) + run.settings.FooterLine);
  WriteTo(run, run.state.AsciiList, std::string(kLineEnd) + run.settings.FooterLine);
  CloseList(run, run.state.AnsiList);
  CloseList(run, run.state.AsciiList);
}

}  // namespace display
