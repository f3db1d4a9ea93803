/*
 * Looks up a variable in the process or in a map, and returns a copy of its value.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> SystemEnvironment::Get(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> MapEnvironment::Get(std::string_view name) {
  auto it = variables_.find(name);
  if (it == variables_.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace platform
