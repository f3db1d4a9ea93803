#pragma once

#include "run/run_context.h"

namespace config {

// The record size of the BBS package's "config.bbs".
inline constexpr std::size_t kBbsConfigRecordSize = 9711;

// Gives the settings their start values, makes sure "darudazo.cfg" opens,
// finds the data directory from VARN, creates or counts "bbslist.bbs" into
// RecordCount, and reads "config.bbs" through. May end the run.
void PrepareDataFiles(run::RunContext& run);

}  // namespace config
