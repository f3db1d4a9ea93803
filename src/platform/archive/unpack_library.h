#pragma once

#include <string>
#include <vector>

#include "platform/archive/unpack_abi.h"

namespace platform {

// The plugin that reads archives (darudazo-unpack.so, see unpack_abi.h),
// loaded into the process, or why it could not be.
struct UnpackLibrary {
  // Null when no plugin could be loaded.
  const DarudazoUnpackFunctions* functions = nullptr;
  // Which file it was loaded from; or, when none could be, each place
  // looked in with the loader's reason ("...: cannot open shared object
  // file: No such file or directory").
  std::string path;
  std::string failure;
};

// The file name of the plugin.
inline constexpr char kUnpackLibraryName[] = "darudazo-unpack.so";

// Where the plugin of a program at `executable` (a host path from the root)
// is looked for, in order: beside the program, as in the build tree, then
// where an installation puts it, in the library directory of the program's
// prefix (<prefix>/lib/darudazo/ when the program is <prefix>/bin/darudazo).
// Never a place that the environment or the configuration names.
std::vector<std::string> UnpackLibraryPlaces(const std::string& executable);

// Loads the first of `places` that is a plugin of the interface version this
// program speaks. A place that is no such plugin is passed by, with its
// reason kept for Failure.
UnpackLibrary LoadUnpackLibrary(const std::vector<std::string>& places);

// The plugin of this program, looked for at the first call, beside the
// program's own executable (/proc/self/exe) and in its installed place, and
// kept for the rest of the process.
const UnpackLibrary& TheUnpackLibrary();

}  // namespace platform
