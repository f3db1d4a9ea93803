#pragma once

#include <cstdint>
#include <string_view>

#include "run/console.h"

namespace driver {

inline constexpr std::string_view kVersion = "1.00";

// The processor class shown in the banner: 0 = 8088/8086, 1 = 80286,
// 2 = 80386 or later.
std::int16_t ProcessorClass();
// The banner text of a processor class.
std::string_view ProcessorClassText(std::int16_t processor_class);
// The four banner lines; leaves the colour at cyan.
void ShowBanner(run::Console& console);
// The line with the number of records the list holds now.
void ShowRecordCount(run::Console& console, std::int64_t record_count);
// An empty line and "Finished.".
void ShowFinished(run::Console& console);

}  // namespace driver
