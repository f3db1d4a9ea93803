/*
 * Lets the program run against an overlay and then tells what it left there. RunDryRun gives
 * RunProgram a host whose disk is the overlay, Gather sorts the overlay's changes by the paths
 * found in RunFiles, and DryRunReport and DisplayListsShown make text of the findings. The run
 * must be over before Gather looks, since the changes and the paths both come from it. Trouble
 * with the report changes the exit code only when the run itself ended with 0.
 */
#include "driver/dry_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/dry_run_report.h"
#include "driver/run.h"
#include "platform/disk/overlay_disk.h"
#include "platform/disk/replacing_file.h"
#include "run/stop.h"

namespace driver {
namespace {

using Kind = platform::OverlayChange::Kind;

// The exit codes that a break or a stop signal gives the dry run itself:
// no run would end so on its own.
bool EndedFromOutside(int exit_code) {
  // kHeapOverflow is excepted from the signal range because a run can end with it on its own, so
  // it still gets a report.
  return exit_code == run::kBreakExitCode ||
         (exit_code > run::kSignalExitCodeBase && exit_code != run::kHeapOverflow);
}

// Tells whether a change and a configured path mean the same target. Two empty names match, an
// empty and a filled one never do, and NameOneFile is asked only about filled ones.
bool Names(platform::Disk& disk, std::string_view path, std::string_view configured) {
  if (path.empty() || configured.empty()) {
    return path.empty() && configured.empty();
  }
  return platform::NameOneFile(disk, path, configured);
}

platform::Result<DryRunFindings::ListChange> ListChangeOf(platform::OverlayDisk& overlay,
                                                          const platform::OverlayChange& change) {
  DryRunFindings::ListChange list;
  list.path = run::ShownFile(overlay, change.path);
  list.created = change.kind == Kind::kCreated;
  // With 3895 bytes on the disk and 3450 of them kept, 445 are taken back.
  if (change.kind == Kind::kReplaced && change.size_on_disk > change.kept) {
    list.bytes_taken_back = change.size_on_disk - change.kept;
  }
  // Records are numbered from 1: 3450 kept bytes are ten records of 345, so the first new one is
  // number 11.
  list.first_number = static_cast<std::int64_t>(change.kept / shared::kRecordSize) + 1;
  auto appended = overlay.ChangedBytes(change, change.kept);
  if (!appended.ok()) {
    return appended.status();
  }
  const std::string& bytes = *appended;
  // The bound admits whole records only, which keeps copy_n inside the bytes; a shorter rest at
  // the end is not listed.
  for (std::size_t at = 0; at + shared::kRecordSize <= bytes.size(); at += shared::kRecordSize) {
    shared::BbsListRecord& record = list.appended.emplace_back();
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), shared::kRecordSize, record.begin());
  }
  return list;
}

// What the run did to the files in the overlay. `reading` names, for a
// failure, the file whose bytes were being read.
platform::Result<DryRunFindings> Gather(platform::OverlayDisk& overlay, const RunFiles& files, int exit_code,
                                        std::string& reading) {
  DryRunFindings findings;
  findings.exit_code = exit_code;
  // Set ahead of each step that can fail, so that the caller's note names what was being read at
  // that moment.
  reading = "the files the run changed";
  auto changes = overlay.Changes();
  if (!changes.ok()) {
    return changes.status();
  }
  struct Configured {
    std::string_view which;
    const std::string& path;
  };
  const Configured lists[] = {{"ANSI", files.ansi_list_path}, {"ASCII", files.ascii_list_path}};
  // One slot for each entry of lists, in the same order, so that ANSI precedes ASCII whatever the
  // order of the changes. An empty `which` marks a free slot.
  std::vector<DryRunFindings::DisplayList> display_lists(std::size(lists));
  for (const platform::OverlayChange& change : *changes) {
    reading = run::ShownFile(overlay, change.path, run::EmptyNameIs::kStandardOutput);
    // The test for an empty list_path is needed because Names takes two empty names as a match.
    if (!files.list_path.empty() && change.kind != Kind::kStreamed && change.kind != Kind::kRemoved &&
        Names(overlay, change.path, files.list_path)) {
      auto list = ListChangeOf(overlay, change);
      if (!list.ok()) {
        return list.status();
      }
      findings.list = std::move(list).value();
      continue;
    }
    bool display_list = false;
    for (std::size_t i = 0; i < std::size(lists); ++i) {
      // A filled slot takes no second change. If both lists have an empty path, both match the
      // same change: the first one fills the ANSI slot and the break keeps it out of the other,
      // which is left for the next. Removed and moved files go to the others even under a display
      // list's name.
      if (change.kind != Kind::kRemoved && change.kind != Kind::kMoved && display_lists[i].which.empty() &&
          Names(overlay, change.path, lists[i].path)) {
        auto bytes = overlay.ChangedBytes(change);
        if (!bytes.ok()) {
          return bytes.status();
        }
        display_lists[i] = {std::string(lists[i].which), change.kind == Kind::kStreamed,
                            run::ShownFile(overlay, change.path, run::EmptyNameIs::kStandardOutput),
                            std::move(bytes).value()};
        display_list = true;
        break;
      }
    }
    if (!display_list) {
      findings.others.push_back(
          {change.kind, run::ShownFile(overlay, change.path, run::EmptyNameIs::kStandardOutput),
           change.moved_from.empty() ? std::string() : run::ShownFile(overlay, change.moved_from),
           change.size});
    }
  }
  for (DryRunFindings::DisplayList& list : display_lists) {
    if (!list.which.empty()) {
      findings.display_lists.push_back(std::move(list));
    }
  }
  return findings;
}

}  // namespace

int RunDryRun(platform::Host& host, DryRunShows shows) {
  platform::OverlayDisk overlay(host.disk);
  // Only the disk is exchanged; the terminal, clock and environment are the host's own, so the
  // console output is real.
  platform::Host dry{overlay, host.terminal, host.clock, host.environment};
  RunFiles files;
  const int exit_code = RunProgram(dry, files);
  if (EndedFromOutside(exit_code)) {
    return exit_code;
  }
  // The whole text is built before any of it is written, so a failure while gathering leaves no
  // partial report on the output.
  std::string text;
  try {
    std::string reading;
    auto findings = Gather(overlay, files, exit_code, reading);
    if (!findings.ok()) {
      host.terminal.WriteNote("darudazo: " + reading + ": cannot read it for the report of the dry run: " +
                              platform::CauseText(findings.status()));
      // A run that ended with 0 gives kOutputFailedExitCode here, while any other code of the run
      // is passed on, as it tells more than the failed report.
      return exit_code == 0 ? kOutputFailedExitCode : exit_code;
    }
    text = DryRunReport(*findings);
    if (shows == DryRunShows::kReportAndDisplayLists) {
      text += DisplayListsShown(*findings, host.terminal.ShowsColours() ? screen::AnsiSequences::kPassed
                                                                        : screen::AnsiSequences::kDropped);
    }
  } catch (const std::bad_alloc&) {
    host.terminal.WriteNote("darudazo: dry run: out of memory for the report of what the run would do");
    return exit_code == 0 ? run::kHeapOverflow : exit_code;
  }
  if (!WriteAnswer(host.terminal, text, "the report of the dry run")) {
    return exit_code == 0 ? kOutputFailedExitCode : exit_code;
  }
  return exit_code;
}

}  // namespace driver
