#pragma once

namespace platform {

// Which of the standard streams (descriptors 0, 1 and 2) were closed when the
// program started.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens afterwards gets the number of a standard
// stream: a note for the standard error never lands in a file that took its
// place. Says which were closed, so that the disk and the terminal can treat
// those streams as closed still (their reads and writes fail with 103, as on
// a closed descriptor). To be called first in main, before any file is
// opened. A descriptor that cannot be given /dev/null stays closed.
ClosedStandardStreams GuardStandardDescriptors();

}  // namespace platform
