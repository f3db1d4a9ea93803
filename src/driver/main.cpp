#include "driver/run.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/real_disk.h"
#include "platform/real_terminal.h"

// Darudazo takes no arguments: darudazo.cfg, VARN and the date configure it.
int main() {
  platform::RealTerminal terminal;
  platform::RealDisk disk;
  platform::SystemClock clock;
  platform::SystemEnvironment environment;
  platform::Host host{disk, terminal, clock, environment};
  return driver::RunProgram(host);
}
