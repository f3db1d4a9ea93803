#include "driver/run.h"

#include "config/config_file.h"
#include "config/data_files.h"
#include "display/display_lists.h"
#include "driver/banner.h"
#include "driver/console.h"
#include "driver/run_context.h"
#include "driver/stop.h"
#include "nodelist/friday.h"
#include "nodelist/nodelist_scan.h"

namespace driver {

int RunProgram(platform::Host& host) {
  Console console(host.terminal);
  RunContext run{host, console, {}, {}, {}};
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
  } catch (const Stop& stop) {
    return stop.exit_code();
  }
}

}  // namespace driver
