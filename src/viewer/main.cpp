// bbslist: shows the records of a BBS list file as a table, or a display
// list as a caller of the BBS sees it.

#include <iostream>
#include <string_view>
#include <vector>

#include "platform/real_disk.h"
#include "platform/real_terminal.h"
#include "viewer/run_viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::RealDisk disk;
  const viewer::AnsiSequences ansi = platform::ColourModeOfStandardOutput() == platform::ColourMode::kColour
                                         ? viewer::AnsiSequences::kPassed
                                         : viewer::AnsiSequences::kDropped;
  return viewer::RunViewer(arguments, {disk, std::cout, std::cerr, ansi});
}
