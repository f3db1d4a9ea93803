#include "bbslist/add_system.h"

#include <algorithm>
#include <span>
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

// One pass over the list from its first record, in place in the file's
// read-ahead blocks, each record's phone number into `index`; the record
// buffer keeps the last record, as a pass record by record would leave it.
void ReadPhones(run::RunContext& run, shared::PhoneIndex& index) {
  platform::RecordFile& list = *run.state.List;
  run::StopOnError(run.console, list.Seek(0));
  while (true) {
    std::span<const std::byte> block = run::ValueOrStop(run.console, list.ReadRecords());
    if (block.empty()) {
      break;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    index.AddFields(bytes + shared::kPhone.offset, block.size() / shared::kRecordSize, shared::kRecordSize);
    // Copied now, before the next read reuses the block.
    std::copy_n(bytes + block.size() - shared::kRecordSize, shared::kRecordSize,
                run.state.RecordBuffer.begin());
  }
}

}  // namespace

const shared::PhoneIndex& ListedPhones(run::RunContext& run) {
  run::RunState& state = run.state;
  if (state.ListedPhones) {
    return *state.ListedPhones;
  }
  shared::PhoneIndex index;
  // Room for the list and the nets that are usually added to it, so that
  // the table is allocated once.
  std::size_t records = static_cast<std::size_t>(state.RecordCount);
  index.Reserve(records + records / 4 + 64);
  // A list the count found empty is not read.
  if (records > 0 && state.List) {
    ReadPhones(run, index);
  }
  return state.ListedPhones.emplace(std::move(index));
}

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
  // The number as the record would store it.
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
  platform::Status appended = state.List ? state.List->Append(shared::AsBytes(state.RecordBuffer))
                                         : platform::Status(platform::kFileNotOpen);
  run::StopOnError(run.console, appended);
  ++state.RecordCount;
  state.RecordsAppended = true;
  // An index not read yet will find the record in the list.
  if (state.ListedPhones) {
    state.ListedPhones->Add(state.RecordBuffer);
  }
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
