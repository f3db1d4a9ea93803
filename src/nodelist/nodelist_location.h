#pragma once

#include "platform/disk/disk.h"
#include "run/console.h"
#include "run/run_state.h"
#include "shared/settings.h"

namespace nodelist {

// Sets nodelist_path to a nodelist that opens, named outright in the
// `configured` settings or as the current weekly issue from friday_day, or
// ends the run with its message. In a build that reads no archives, UNPACK
// is said to be of no use on the standard error and plain lists are looked
// for as without it.
void LocateNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& configured,
                    run::RunState& state);

}  // namespace nodelist
