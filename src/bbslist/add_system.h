#pragma once

#include <string_view>

#include "run/run_context.h"
#include "shared/node_entry.h"
#include "shared/phone_index.h"

namespace bbslist {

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
