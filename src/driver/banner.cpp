/*
 * Writes the fixed console lines that open and close a run, with the detected processor class
 * worked into the first of them.
 */
#include "driver/banner.h"

#include <string>

#include "platform/processor.h"

namespace driver {

std::int16_t ProcessorClass() { return platform::DetectProcessorClass(); }

std::string_view ProcessorClassText(std::int16_t processor_class) {
  switch (processor_class) {
    case 0:
      return "8088/8086";
    case 1:
      return "80286";
    // Any value other than 0 and 1 lands here, negative ones included.
    default:
      return "80386";
  }
}

void ShowBanner(run::Console& console) {
  console.SetColour(run::kLightCyan);
  // The pieces join into one line, such as "Darudazo version v1.00/80386 release"; the last piece
  // ends it.
  for (std::string_view piece :
       {std::string_view("Darudazo"), std::string_view(" version v"), kVersion, std::string_view("/"),
        ProcessorClassText(ProcessorClass()), std::string_view(" "), std::string_view("release"),
        std::string_view("\r\n")}) {
    console.Write(piece);
  }
  console.SetColour(run::kCyan);
  console.WriteLine("For converting nodelist to Varnholt v1.10 compatible bbsfile");
  // Sixty line characters, exactly the length of the text line above.
  console.WriteLine(std::string(60, '\xC4'));
  console.EmptyLine();
}

void ShowRecordCount(run::Console& console, std::int64_t record_count) {
  console.WriteLine({std::to_string(record_count), " different systems listed now."});
}

void ShowFinished(run::Console& console) {
  console.EmptyLine();
  console.WriteLine("Finished.");
}

}  // namespace driver
