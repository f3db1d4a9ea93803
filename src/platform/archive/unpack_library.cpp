#include "platform/archive/unpack_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Where the plugin is installed, from the directory of the installed program:
// a relative path, or an absolute one when the installation's library
// directory is absolute. The build sets it from the directories it installs
// the program and the plugin into.
#ifndef DARUDAZO_UNPACK_INSTALLED_DIR
#error "DARUDAZO_UNPACK_INSTALLED_DIR must name the plugin's installed directory"
#endif

namespace platform {
namespace {

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The host path of the running program's executable, links resolved.
std::string OwnExecutable(std::string& failure) {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0 || static_cast<std::size_t>(n) >= path.size()) {
    failure = std::string("the program's own path is not known: /proc/self/exe: ") +
              (n < 0 ? std::strerror(errno) : "too long");
    return {};
  }
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

std::vector<std::string> UnpackLibraryPlaces(const std::string& executable) {
  const std::string directory = DirectoryOf(executable);
  const std::string beside = directory == "/" ? "/" : directory + "/";
  const std::string installed(DARUDAZO_UNPACK_INSTALLED_DIR);
  const std::string installed_directory = installed.starts_with('/') ? installed : beside + installed;
  return {beside + kUnpackLibraryName, installed_directory + "/" + kUnpackLibraryName};
}

UnpackLibrary LoadUnpackLibrary(const std::vector<std::string>& places) {
  UnpackLibrary library;
  auto pass_by = [&library](const std::string& reason) {
    library.failure += (library.failure.empty() ? "" : "; ") + reason;
  };
  for (const std::string& place : places) {
    // A path with a slash is opened as it is, never searched for. The
    // plugin stays loaded for the rest of the process.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      pass_by(reason != nullptr ? reason : place + ": cannot be loaded");
      continue;
    }
    auto entry = reinterpret_cast<DarudazoUnpackEntry>(dlsym(handle, kDarudazoUnpackEntryName));
    if (entry == nullptr) {
      const char* reason = dlerror();
      pass_by(place + ": no " + kDarudazoUnpackEntryName +
              (reason != nullptr ? std::string(": ") + reason : ""));
      dlclose(handle);
      continue;
    }
    const DarudazoUnpackFunctions* functions = entry(kDarudazoUnpackVersion);
    if (functions == nullptr || functions->version != kDarudazoUnpackVersion ||
        functions->size < sizeof(DarudazoUnpackFunctions)) {
      pass_by(place + ": a plugin of another version (this program needs version " +
              std::to_string(kDarudazoUnpackVersion) + ")");
      dlclose(handle);
      continue;
    }
    library.functions = functions;
    library.path = place;
    library.failure.clear();
    return library;
  }
  if (places.empty() && library.failure.empty()) {
    library.failure = "no place to look for it";
  }
  return library;
}

const UnpackLibrary& TheUnpackLibrary() {
  static const UnpackLibrary kOwn = [] {
    std::string failure;
    std::string executable = OwnExecutable(failure);
    if (executable.empty()) {
      UnpackLibrary none;
      none.failure = failure;
      return none;
    }
    return LoadUnpackLibrary(UnpackLibraryPlaces(executable));
  }();
  return kOwn;
}

}  // namespace platform
