#pragma once

#include "bbslist/record_fill.h"
#include "driver/run_context.h"

namespace display {

// Writes the entry line of the record in RecordBuffer to both display lists,
// after the header block when it is the first; unless the settings leave
// such a system out.
void WriteListEntry(driver::RunContext& run, const bbslist::ListingFlags& flags);
// The header line and the separator, to both lists.
void WriteListHeader(driver::RunContext& run);
// The footer, then both lists closed.
void FinishDisplayLists(driver::RunContext& run);

}  // namespace display
