#include "nodelist/nodelist_scan.h"

#include <string_view>

#include "bbslist/add_system.h"
#include "nodelist/node_line.h"
#include "platform/text_reader.h"
#include "run/stop.h"

namespace nodelist {

namespace {

// Reads up to the Host line of MyNet. True when it was found; false when
// the nodelist ended first or a Zone line of zone 1 came before it.
bool FindSection(run::Console& console, platform::TextReader& nodelist, std::string_view my_net) {
  while (!run::ValueOrStop(console, nodelist.AtEnd())) {
    // Only the line's first characters are looked at: a view into the
    // reader's buffer, never a copy.
    std::string_view line = run::ValueOrStop(console, nodelist.ReadLineView());
    if (EndsSearch(line)) {
      return false;
    }
    if (IsHostLineOf(line, my_net)) {
      return true;
    }
  }
  return false;
}

// Hands one node line to the BBS list. False when the scan ends with it.
bool HandleNodeLine(run::RunContext& run, std::string_view line) {
  if (EndsSection(line)) {
    return false;
  }
  // The whole entry is taken at once: on a duplicate the scan ends, and
  // nothing reads the entry's other fields after that.
  const shared::NodeEntry node = ParseNodeLine(line, run.settings.MyZone, run.settings.MyNet);
  if (bbslist::IsDuplicate(run.state.ListedPhones, node.PhoneNumber)) {
    run.console.WriteLine("Duplicate entry, skipping");
    return false;
  }
  bbslist::AddSystem(run, node);
  return true;
}

}  // namespace

void ScanNodelist(run::RunContext& run) {
  platform::TextReader nodelist(run.host.disk, kNodelistBufferSize);
  platform::Status opened = nodelist.Open(run.state.NodelistPath);
  run::StopIfInterrupted(run.console, opened);
  if (!opened.ok()) {
    run::AbortNotFound(run.console, run.state.NodelistPath);
  }
  run.console.WriteLine("Adding systems, this may take a few seconds");
  if (FindSection(run.console, nodelist, run.settings.MyNet)) {
    while (!run::ValueOrStop(run.console, nodelist.AtEnd())) {
      std::string_view line = run::ValueOrStop(run.console, nodelist.ReadLineView());
      if (!HandleNodeLine(run, line)) {
        break;
      }
    }
  }
  // The rest of the nodelist is never read.
  run::StopOnError(run.console, nodelist.Close());
}

}  // namespace nodelist
