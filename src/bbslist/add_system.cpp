#include "bbslist/add_system.h"

#include <string>
#include <string_view>

#include "bbslist/record_fill.h"
#include "display/display_lists.h"
#include "platform/record_file.h"
#include "run/stop.h"
#include "shared/list_record.h"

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

static_assert(kNoPhoneLine.size() == kHubLine.size());

}  // namespace

std::string_view SkipLineOf(const shared::NodeEntry& node) {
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

bool HasPhoneNumber(std::string_view phone) {
  return phone.find_first_of("123456789") != std::string_view::npos;
}

bool IsDuplicate(const shared::PhoneIndex& listed_phones, std::string_view phone) {
  // The number as the record would store it. The index holds every record
  // of the list, and RecordBuffer already holds the list's last record, as
  // a pass over the whole list would leave it.
  return listed_phones.Contains(phone.substr(0, shared::kPhone.capacity));
}

void AddSystem(run::RunContext& run, const shared::NodeEntry& node) {
  std::string_view skip_line = SkipLineOf(node);
  if (!skip_line.empty()) {
    run.console.WriteLine(skip_line);
    return;
  }
  run::RunState& state = run.state;
  FillRecord(node, run.settings, state.RecordBuffer);
  shared::ListingFlags flags = ListingFlagsOf(node.FlagsText);
  // The list stays open and locked for the whole run; the record goes to
  // its end as the file is now, which under the lock is record RecordCount.
  platform::Status appended =
      state.List ? state.List->Append(shared::AsBytes(state.RecordBuffer)) : platform::Status(platform::kFileNotOpen);
  run::StopOnError(run.console, appended);
  ++state.RecordCount;
  state.RecordsAppended = true;
  state.ListedPhones.Add(state.RecordBuffer);
  display::WriteListEntry(run.console, run.settings, state.DisplayLists, state.RecordBuffer, flags);
}

void FinishList(run::RunContext& run) {
  platform::RecordFile* list = run.state.List.get();
  run::StopOnError(run.console, list ? list->Sync() : platform::Status(platform::kFileNotOpen));
  run::StopOnError(run.console, list->Close());
}

void SyncListAfterStop(run::RunContext& run) {
  // The stop has its own exit code already; the sync only keeps what was
  // appended.
  run::RunState& state = run.state;
  if (state.RecordsAppended && state.List && state.List->is_open()) {
    (void)state.List->Sync();
  }
}

}  // namespace bbslist
