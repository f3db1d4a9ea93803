#pragma once

#include "run/run_context.h"

namespace bbslist {

// True when the list already holds a record with the current node's phone
// number.
bool IsDuplicate(run::RunContext& run);
// Appends the current node to the list and the display lists, or prints why
// it is skipped.
void AddSystem(run::RunContext& run);
// At the end of the run: puts the list on stable storage and closes it, and
// with it lets its lock go.
void FinishList(run::RunContext& run);
// On a stop: puts what this run appended on stable storage.
void SyncListAfterStop(run::RunContext& run);

}  // namespace bbslist
