#pragma once

#include "run/console.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "shared/list_record.h"
#include "shared/listing_flags.h"
#include "shared/settings.h"

namespace display {

// Reports the display-list settings on the console.
void ReportDisplaySettings(run::RunContext& run);
// When the lists are on, creates both lists. A list that cannot be created
// turns both off with a warning, and the run goes on without them.
void CreateDisplayLists(run::RunContext& run);
// Writes the entry line of `record`, just appended to the BBS list, to both
// display lists, after the header block when it is the first; unless the
// settings leave such a system out.
void WriteListEntry(run::Console& console, const shared::Settings& settings, run::DisplayListFiles& lists,
                    const shared::BbsListRecord& record, const shared::ListingFlags& flags);
// The footer, then both lists closed.
void FinishDisplayLists(run::RunContext& run);

}  // namespace display
