#pragma once

#include <string_view>

#include "run/run_context.h"
#include "shared/node_entry.h"
#include "shared/phone_index.h"

namespace bbslist {

// The line for a node that has no number to list, padded to the width of
// the other lines for nodes that are not added.
inline constexpr std::string_view kNoPhoneLine = "No phone number, skipping              ";

// The console line for a hub, private, held or down node, which is never
// added; empty for any other node.
std::string_view SkipLineOf(const shared::NodeEntry& node);
// True when `phone` holds a digit other than 0: a number that can be
// called. "-Unpublished-", "00-00-000000" and an empty field hold none.
bool HasPhoneNumber(std::string_view phone);

// The phone numbers of the list's records: read from the list on the first
// call, which leaves the list's last record in the record buffer; kept up
// to date by the appends. May end the run when the read fails.
const shared::PhoneIndex& ListedPhones(run::RunContext& run);
// True when the list already holds a record with `phone`, compared as a
// record would store it.
bool IsDuplicate(const shared::PhoneIndex& listed_phones, std::string_view phone);
// Appends `node` to the list and the display lists, or prints why it is
// skipped.
void AddSystem(run::RunContext& run, const shared::NodeEntry& node);
// At the end of the run: puts the list on stable storage and closes it, and
// with it lets its lock go.
void FinishList(run::RunContext& run);
// On a stop: puts what this run appended on stable storage.
void SyncListAfterStop(run::RunContext& run);

}  // namespace bbslist
