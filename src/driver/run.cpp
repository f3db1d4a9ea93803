#include "driver/run.h"

#include "config/config_file.h"
#include "config/data_files.h"
#include "display/display_lists.h"
#include "driver/banner.h"
#include "run/console.h"
#include "run/run_context.h"
#include "run/stop.h"
#include "nodelist/friday.h"
#include "nodelist/nodelist_scan.h"

namespace driver {

int RunProgram(platform::Host& host) {
  run::Console console(host.terminal);
  run::RunContext run{host, console, {}, {}, {}};
  try {
    console.ClearScreen();
    ShowBanner(run);
    nodelist::LastFridayDay(run);
    config::PrepareDataFiles(run);
    config::ReadConfigFile(run);
    nodelist::ScanNodelist(run);
    if (run.settings.ListsEnabled) {
      display::FinishDisplayLists(run);
    }
    ShowRecordCount(run);
    ShowFinished(run);
    return 0;
  } catch (const run::Stop& stop) {
    return stop.exit_code();
  }
}

}  // namespace driver
