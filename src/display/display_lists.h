#pragma once

#include "run/run_context.h"
#include "shared/listing_flags.h"

namespace display {

// Writes the entry line of the record in RecordBuffer to both display lists,
// after the header block when it is the first; unless the settings leave
// such a system out.
void WriteListEntry(run::RunContext& run, const shared::ListingFlags& flags);
// The header line and the separator, to both lists.
void WriteListHeader(run::RunContext& run);
// The footer, then both lists closed.
void FinishDisplayLists(run::RunContext& run);

}  // namespace display
