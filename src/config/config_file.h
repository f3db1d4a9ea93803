#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_context.h"
#include "shared/settings.h"

namespace config {

// The buffer the configuration file is read through.
inline constexpr std::size_t kConfigBufferSize = 1024;
// Only this many characters of a configuration line count; the rest of a
// longer line is ignored.
inline constexpr std::size_t kConfigLineWidth = 80;

// The keywords in the order every line is tried against them.
std::vector<std::string_view> KeywordTable();

// Applies one line of the configuration file: when it begins in column 1
// with a keyword (in any letter case) followed by one separator character,
// the keyword takes effect with the rest of the line up to column 80.
// Any other line changes nothing.
void ApplyConfigLine(shared::Settings& settings, std::string_view line);

// Applies the keywords of "darudazo.cfg" to the settings and leaves the file
// open for CloseConfigFile. May end the run.
void ReadConfigFile(run::RunContext& run);
// Closes the configuration file that ReadConfigFile left open. May end the
// run.
void CloseConfigFile(run::RunContext& run);

}  // namespace config
