// bbslist: shows the records of a BBS list file as a table, or a display
// list as a caller of the BBS sees it.

#include <iostream>
#include <string_view>
#include <vector>

#include "platform/disk/real_disk.h"
#include "platform/standard_streams.h"
#include "platform/terminal/real_terminal.h"
#include "viewer/run_viewer.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not hand
  // its number to the file to be shown.
  const platform::ClosedStandardStreams closed = platform::GuardStandardDescriptors();
  // What goes to a standard output that was closed fails, as it did on the
  // closed descriptor, rather than vanish into /dev/null as if shown.
  if (closed.output) {
    std::cout.setstate(std::ios::badbit);
  }
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::RealDisk disk(".", closed);
  const screen::AnsiSequences ansi = platform::ColourModeOfStandardOutput() == platform::ColourMode::kColour
                                         ? screen::AnsiSequences::kPassed
                                         : screen::AnsiSequences::kDropped;
  return viewer::RunViewer(arguments, {disk, std::cout, std::cerr, ansi});
}
