#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "platform/clock.h"
#include "platform/disk/real_disk.h"
#include "platform/environment.h"
#include "platform/standard_streams.h"
#include "platform/terminal/real_terminal.h"

// Darudazo's run takes no arguments: darudazo.cfg, VARN and the date
// configure it. The arguments only ask for the help or the version.
int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not hand
  // its number to one, or the notes for the standard error go into it.
  const platform::ClosedStandardStreams closed = platform::GuardStandardDescriptors();
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::RealTerminal terminal(closed);
  platform::RealDisk disk(".", closed);
  platform::SystemClock clock;
  platform::SystemEnvironment environment;
  platform::Host host{disk, terminal, clock, environment};
  return driver::RunCommandLine(arguments, host);
}
