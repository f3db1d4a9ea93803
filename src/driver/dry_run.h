#pragma once

#include "platform/host.h"

namespace driver {

// What a dry run shows after its report.
enum class DryRunShows {
  kReport,                 // the report alone
  kReportAndDisplayLists,  // then both display lists as a caller sees them
};

// The run as it would go now, with the date, VARN, darudazo.cfg and the
// nodelist as they are, that changes no file: it goes through a
// platform::OverlayDisk over the host's disk, so that it reads the files
// and keeps what it would write in memory, and takes the list's lock
// shared. Its console is the run's, line for line; after it the standard
// output gets the report of what the run would do (DryRunReport), and with
// kReportAndDisplayLists the display lists. Returns the exit code the run
// would end with; a break or stop signal ends the dry run itself, without
// a report.
int RunDryRun(platform::Host& host, DryRunShows shows);

}  // namespace driver
