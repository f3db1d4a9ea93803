#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/settings.h"
#include "run/run_context.h"

namespace config {

// The name of the configuration file in the current directory.
inline constexpr const char* kConfigFileName = "darudazo.cfg";
// The buffer the configuration file is read through.
inline constexpr std::size_t kConfigBufferSize = 1024;
// Only this many characters of a configuration line count; the rest of a
// longer line is ignored.
inline constexpr std::size_t kConfigLineWidth = 80;

// Applies one line of the configuration file: when it begins in column 1
// with a keyword (in any letter case) followed by one separator character,
// the keyword takes effect with the rest of the line up to column 80.
// Any other line changes nothing.
void ApplyConfigLine(shared::Settings& settings, std::string_view line);

// Applies the keywords of "darudazo.cfg" to the settings, has the nodelist
// located, reports the display-list settings and creates both display lists.
// May end the run.
void ReadConfigFile(run::RunContext& run);

}  // namespace config
