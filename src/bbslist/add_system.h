#pragma once

#include "run/run_context.h"

namespace bbslist {

// True when the list already holds a record with the current node's phone
// number.
bool IsDuplicate(run::RunContext& run);
// Appends the current node to the list and the display lists, or prints why
// it is skipped.
void AddSystem(run::RunContext& run);

}  // namespace bbslist
