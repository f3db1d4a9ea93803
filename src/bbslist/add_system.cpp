#include "bbslist/add_system.h"

#include <string>
#include <string_view>

#include "shared/list_record.h"
#include "bbslist/record_fill.h"
#include "shared/counted_string.h"
#include "display/display_lists.h"
#include "run/stop.h"
#include "platform/record_file.h"

namespace bbslist {

namespace {

// The lines for the nodes that are not added. Each is padded to the same
// width with trailing blanks.
constexpr std::string_view kHubLine = "Administrative node (Hub), skipping    ";
constexpr std::string_view kPrivateLine = "Private node dedected, skipping        ";
constexpr std::string_view kHoldLine = "Hold node found, skipping              ";
constexpr std::string_view kDownLine = "Down node found, skipping              ";
static_assert(kHubLine.size() == 39 && kPrivateLine.size() == 39 && kHoldLine.size() == 39 &&
              kDownLine.size() == 39);

// The line telling why the node is not added; empty when it is added.
std::string_view SkipLine(const shared::NodeEntry& node) {
  if (node.IsHub) {
    return kHubLine;
  }
  if (node.IsPrivate) {
    return kPrivateLine;
  }
  if (node.IsHold) {
    return kHoldLine;
  }
  if (node.IsDown) {
    return kDownLine;
  }
  return {};
}

}  // namespace

bool IsDuplicate(run::RunContext& run) {
  // The number as the record would store it. The index holds every record
  // of the list, and RecordBuffer already holds the list's last record, as
  // a pass over the whole list would leave it.
  return run.state.ListedPhones.Contains(shared::Counted(run.node.PhoneNumber, shared::kPhone.capacity));
}

void AddSystem(run::RunContext& run) {
  std::string_view skip_line = SkipLine(run.node);
  if (!skip_line.empty()) {
    run.console.WriteLine(skip_line);
    return;
  }
  platform::RecordFile list(run.host.disk, shared::kRecordSize);
  run::StopOnError(run.console, list.Open(run.state.ListPath));
  run::StopOnError(run.console, list.Seek(static_cast<std::uint64_t>(run.state.RecordCount)));
  FillRecord(run.node, run.settings, run.state.RecordBuffer);
  shared::ListingFlags flags = ListingFlagsOf(run.node.FlagsText);
  run::StopOnError(run.console, list.Write(shared::AsBytes(run.state.RecordBuffer)));
  ++run.state.RecordCount;
  run.state.ListedPhones.Add(run.state.RecordBuffer);
  display::WriteListEntry(run, flags);
  run::StopOnError(run.console, list.Close());
}

}  // namespace bbslist
