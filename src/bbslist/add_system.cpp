#include "bbslist/add_system.h"

#include <string>
#include <string_view>

#include "shared/list_record.h"
#include "bbslist/record_fill.h"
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
  return run.state.ListedPhones.Contains(
      std::string_view(run.node.PhoneNumber).substr(0, shared::kPhone.capacity));
}

void AddSystem(run::RunContext& run) {
  std::string_view skip_line = SkipLine(run.node);
  if (!skip_line.empty()) {
    run.console.WriteLine(skip_line);
    return;
  }
  FillRecord(run.node, run.settings, run.state.RecordBuffer);
  shared::ListingFlags flags = ListingFlagsOf(run.node.FlagsText);
  // The list stays open and locked for the whole run; the record goes to
  // its end as the file is now, which under the lock is record RecordCount.
  platform::Status appended = run.state.List ? run.state.List->Append(shared::AsBytes(run.state.RecordBuffer))
                                             : platform::Status(platform::kFileNotOpen);
  run::StopOnError(run.console, appended);
  ++run.state.RecordCount;
  run.state.RecordsAppended = true;
  run.state.ListedPhones.Add(run.state.RecordBuffer);
  display::WriteListEntry(run, flags);
}

void FinishList(run::RunContext& run) {
  platform::RecordFile* list = run.state.List.get();
  run::StopOnError(run.console, list ? list->Sync() : platform::Status(platform::kFileNotOpen));
  run::StopOnError(run.console, list->Close());
}

void SyncListAfterStop(run::RunContext& run) {
  // The stop has its own exit code already; the sync only keeps what was
  // appended.
  if (run.state.RecordsAppended && run.state.List && run.state.List->is_open()) (void)run.state.List->Sync();
}

}  // namespace bbslist
