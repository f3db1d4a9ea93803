#pragma once

#include "driver/run_context.h"

namespace bbslist {

// True when the list already holds a record with the current node's phone
// number.
bool IsDuplicate(driver::RunContext& run);
// Appends the current node to the list and the display lists, or prints why
// it is skipped.
void AddSystem(driver::RunContext& run);

}  // namespace bbslist
