#pragma once

#include <string>

#include "platform/host.h"

namespace driver {

// The files a run writes, as far as it found them before it ended: for a
// report on what it did to them. Empty where it never got so far.
struct RunFiles {
  std::string list_path;
  // As configured; the lists may be off.
  std::string ansi_list_path;
  std::string ascii_list_path;
};

// One whole run of the program on `host`; returns its exit code.
int RunProgram(platform::Host& host);
// The same, telling in `files` which files the run writes.
int RunProgram(platform::Host& host, RunFiles& files);

}  // namespace driver
