#pragma once

#include <cstddef>
#include <string>

#include "platform/disk/disk.h"
#include "platform/environment.h"
#include "run/console.h"
#include "run/run_state.h"

namespace config {

// The record size of the BBS package's "config.bbs".
inline constexpr std::size_t kBbsConfigRecordSize = 9711;

// Makes sure "darudazo.cfg" opens in the current directory, or ends the run
// with "No Configfile found -- aborting".
void CheckConfigFilePresent(platform::Disk& disk, run::Console& console);
// Finds the data directory from VARN and says where the data files are;
// sets data_dir, bbs_config_path and list_path.
void FindDataDirectory(platform::Environment& environment, run::Console& console, run::RunState& state);
// Reads "config.bbs" at `path` through, to prove it whole and readable; its
// content is not used. Ends the run when it does not open or read.
void ReadBbsConfigThrough(platform::Disk& disk, run::Console& console, const std::string& path);

}  // namespace config
