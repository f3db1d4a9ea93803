#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/overlay_disk.h"
#include "screen/display_view.h"
#include "shared/list_record.h"

namespace driver {

// What a dry run found that the run would do to the files, for its report.
// Paths are as the host names them.
struct DryRunFindings {
  // The BBS list, when the run would change it.
  struct ListChange {
    std::string path;
    // The run would make the list.
    bool created = false;
    // Cut from the list's end: what a run before this one that did not
    // finish appended, taken back through its journal.
    std::uint64_t bytes_taken_back = 0;
    // The records the run would append, the first of them the list's
    // record number `first_number`.
    std::int64_t first_number = 1;
    std::vector<shared::BbsListRecord> appended;
  };
  // A display list the run would write.
  struct DisplayList {
    std::string which;  // "ANSI" or "ASCII"
    // A stream: written as it comes (the standard output, a FIFO, a
    // device) rather than put in the old list's place.
    bool stream = false;
    std::string path;  // "the standard output" for the empty name
    std::string bytes;
  };
  // Any other name the run would change (a journal removed or moved aside,
  // a temporary left behind removed), in the order the run changes them.
  struct OtherChange {
    platform::OverlayChange::Kind kind = platform::OverlayChange::Kind::kCreated;
    std::string path;
    std::string moved_from;
    std::uint64_t size = 0;
  };

  std::optional<ListChange> list;
  std::vector<OtherChange> others;
  std::vector<DisplayList> display_lists;
  // The exit code the run would end with.
  int exit_code = 0;
};

// The report after the dry run's console, in UTF-8: that nothing was
// changed, and what the run would do instead: the records it would take
// back and append (the appended ones as a table of their numbers in the
// list, addresses, names and phone numbers, shown as the viewer shows
// records), the names it would remove, move or make, the display lists it
// would write with their sizes, or that it would change nothing; then the
// exit code it would end with. It begins with an empty line.
std::string DryRunReport(const DryRunFindings& findings);

// The display lists that the run would write, each after a line that names
// it, shown as a caller of the BBS sees them (as `bbslist --show` shows a
// display list); empty when it would write none.
std::string DisplayListsShown(const DryRunFindings& findings, screen::AnsiSequences ansi);

}  // namespace driver
