#pragma once

#include "platform/disk.h"
#include "run/console.h"
#include "run/run_state.h"
#include "shared/settings.h"

namespace nodelist {

// Sets nodelist_path to a nodelist that opens, named outright in the
// settings or as the current weekly issue from friday_day, or ends the run
// with its message.
void LocateNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                    run::RunState& state);

}  // namespace nodelist
