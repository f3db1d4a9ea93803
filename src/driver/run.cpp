#include "driver/run.h"

#include <new>

#include "bbslist/add_system.h"
#include "config/config_file.h"
#include "config/data_files.h"
#include "display/display_lists.h"
#include "driver/banner.h"
#include "nodelist/friday.h"
#include "nodelist/nodelist_location.h"
#include "nodelist/nodelist_scan.h"
#include "run/console.h"
#include "run/run_context.h"
#include "run/stop.h"

namespace driver {

int RunProgram(platform::Host& host) {
  run::Console console(host.terminal);
  run::RunContext run{host, console, {}, {}};
  // The run, step by step; any step may end it with a stop.
  try {
    console.ClearScreen();
    ShowBanner(run);
    nodelist::LastFridayDay(run);
    config::PrepareDataFiles(run);
    config::ReadConfigFile(run);
    nodelist::LocateNodelist(run);
    display::ReportDisplaySettings(run);
    config::CloseConfigFile(run);
    display::CreateDisplayLists(run);
    nodelist::ScanNodelist(run);
    if (run.settings.ListsEnabled) {
      display::FinishDisplayLists(run);
    }
    // "Finished." promises the records on disk.
    bbslist::FinishList(run);
    ShowRecordCount(run);
    ShowFinished(run);
    return 0;
  } catch (const run::Stop& stop) {
    bbslist::SyncListAfterStop(run);
    return stop.exit_code();
  } catch (const std::bad_alloc&) {
    // Out of memory is Turbo Pascal's heap overflow, never an abort.
    bbslist::SyncListAfterStop(run);
    (void)host.terminal.WriteStandardOutput(
        run::RuntimeErrorReport(run::kHeapOverflow, run::SourcePlace::current()));
    return run::kHeapOverflow;
  }
}

}  // namespace driver
