#pragma once

#include "platform/clock.h"
#include "platform/disk/disk.h"
#include "platform/environment.h"
#include "platform/terminal/terminal.h"

namespace platform {

// Everything of the operating system that a run uses. The program above the
// host layer reaches the machine only through these.
struct Host {
  Disk& disk;
  Terminal& terminal;
  Clock& clock;
  Environment& environment;
};

}  // namespace platform
