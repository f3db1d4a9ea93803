#pragma once

#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/source_place.h"
#include "platform/result.h"

namespace driver {

// A stop the program makes itself: writes `line` and ends the run with exit
// code 0.
[[noreturn]] void StopWithMessage(Console& console, std::string_view line);
// "Not found or unable to open: ", `name`, ", aborting", exit code 0.
[[noreturn]] void AbortNotFound(Console& console, std::string_view name);
// "Not found or unable to open: darudazo.cfg aborting", exit code 0.
[[noreturn]] void AbortNoConfigFile(Console& console);
// Writes the run-time error report for `number` to the standard output and
// ends the run with exit code `number`. `where` is the place reported.
[[noreturn]] void FileErrorStop(platform::Terminal& terminal, platform::ErrorNumber number,
                                SourcePlace where = SourcePlace::current());

// Ends the run through FileErrorStop unless `status` is ok.
void StopOnError(Console& console, platform::Status status,
                 SourcePlace where = SourcePlace::current());
// The value, or the end of the run through FileErrorStop.
template <typename T>
T ValueOrStop(Console& console, platform::Result<T> result,
              SourcePlace where = SourcePlace::current()) {
  StopOnError(console, result.status(), where);
  return std::move(result).value();
}

// "SSSS:OOOO": a number for the source file and the line, in upper-case hex.
std::string ErrorPlace(SourcePlace where);
// "Runtime error NNN at SSSS:OOOO." and a line end.
std::string RuntimeErrorReport(platform::ErrorNumber number, SourcePlace where);

}  // namespace driver
