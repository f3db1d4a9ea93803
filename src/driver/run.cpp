#include "driver/run.h"

#include <new>

#include "bbslist/bbs_list.h"
#include "config/config_file.h"
#include "config/data_files.h"
#include "display/display_lists.h"
#include "driver/banner.h"
#include "nodelist/friday.h"
#include "nodelist/node_source.h"
#include "nodelist/nodelist_location.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/stop.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace driver {

namespace {

// A run that never found its net did not do its job, though it finished as
// any run does: it exits as a stop does, so that cron and systemd report it.
constexpr int kNetNotFoundExitCode = run::kStoppedExitCode;

}  // namespace

int RunProgram(platform::Host& host) {
  RunFiles files;
  return RunProgram(host, files);
}

int RunProgram(platform::Host& host, RunFiles& files) {
  run::Console console(host.terminal);
  shared::Settings settings;
  run::RunState state;
  // Where the run found its files, as it ends; without the memory for
  // their names, none.
  auto tell_files = [&] {
    try {
      files = {state.list_path, settings.ansi_list_name, settings.ascii_list_name};
    } catch (const std::bad_alloc&) {
      files = {};
    }
  };
  // The owners of the run's files, each from its first opening to its
  // close; a stop leaves what they hold open to their end.
  config::ConfigFile config_file(host.disk, console);
  bbslist::BbsList list(host.disk, console, settings);
  display::DisplayLists display_lists(host.disk, console, settings);
  // After a stop: a run that does not finish changes nothing. What cannot
  // be taken back now (not even for want of memory) the next run takes
  // back through the list's journal.
  auto take_back = [&] {
    try {
      list.TakeBack();
      display_lists.TakeBack();
    } catch (const std::bad_alloc&) {
    } catch (const run::Stop&) {
    }
  };

  // The run, step by step; any step may end it with a stop.
  try {
    console.ClearScreen();
    ShowBanner(console);
    nodelist::LastFridayDay(host.clock, state);

    // The start values of the settings, and the data files.
    settings = shared::DefaultSettings();
    config::CheckConfigFilePresent(host.disk, console);
    config::FindDataDirectory(host.environment, console, state);
    list.OpenAndCount(state.list_path, state.data_dir);
    config::ReadBbsConfigThrough(host.disk, console, state.bbs_config_path);

    // The configuration; its file stays open until the settings are
    // reported.
    config_file.Read(settings);
    nodelist::LocateNodelist(host.disk, console, settings, state);
    display::ReportDisplaySettings(console, settings);
    config_file.Close();
    display_lists.Create({state.list_path, state.bbs_config_path, run::kConfigFileName, state.nodelist_path});

    // The systems of the net, node by node: the list adds each or says why
    // not, and each system added goes on to the display lists. The weekly
    // scan ends at a number that is listed already.
    nodelist::NodeSource nodes(host.disk, console, settings, state.nodelist_path, state.nodelist_member);
    nodes.Open();
    while (const shared::NodeEntry* node = nodes.Next()) {
      // A stop signal takes effect between two nodes, however long the net
      // goes on without a console line.
      console.StopOnStopSignal();
      const bbslist::BbsList::Addition added = list.Add(*node);
      if (added.outcome == shared::NodeOutcome::kAdded) {
        display_lists.WriteEntry(list.RecordBuffer(), added.flags);
      } else if (added.outcome == shared::NodeOutcome::kAlreadyListed &&
                 settings.scan_mode == shared::ScanMode::kWeekly) {
        nodes.EndAtListedNumber();
        break;
      }
    }
    const nodelist::NetSearch net = nodes.Finish();

    // The display lists whole on the disk before the commit point, so that
    // a failure there still takes the run back; they take last week's place
    // right after it, while the list's lock keeps other runs waiting.
    display_lists.Finish();
    // The commit point: the list on stable storage, its records the list's
    // from here on; what a stop before it leaves is taken back.
    list.Commit();
    display_lists.PutInPlace();
    list.Finish();
    ShowRecordCount(console, list.RecordCount());
    ShowFinished(console);
    tell_files();
    return net == nodelist::NetSearch::kFound ? 0 : kNetNotFoundExitCode;
  } catch (const run::Stop& stop) {
    take_back();
    tell_files();
    return stop.exit_code();
  } catch (const std::bad_alloc&) {
    // Out of memory is Turbo Pascal's heap overflow, never an abort.
    host.terminal.WriteNote(
        "darudazo: out of memory: the run needs more memory than the process may have (ulimit -v, "
        "MemoryMax=)");
    (void)host.terminal.WriteStandardOutput(
        run::RuntimeErrorReport(run::kHeapOverflow, run::SourcePlace::current()));
    take_back();
    tell_files();
    return run::kHeapOverflow;
  }
}

}  // namespace driver
