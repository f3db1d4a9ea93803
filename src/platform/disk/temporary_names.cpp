#include "platform/disk/temporary_names.h"

namespace platform {

std::vector<std::string> TemporaryNamesOf(std::string_view path) {
  // Only the file's own name counts: a dot in a directory's name is no
  // extension of the file.
  std::size_t name_start = path.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::size_t dot = path.find('.', name_start);
  std::string stem = std::string(path.substr(0, dot == std::string_view::npos ? path.size() : dot + 1));
  std::string extension = "$$$";
  if (dot == std::string_view::npos) {
    stem += '.';
  } else {
    extension = "$" + std::string(path.substr(dot + 1).substr(0, 2));
  }
  std::vector<std::string> names = {stem + extension};
  // The first two characters of the first name's extension keep saying
  // whose temporary it is.
  const std::string kept = extension.substr(0, 2);
  for (char digit = '0'; digit <= '9'; ++digit) {
    names.push_back(stem + kept + digit);
  }
  return names;
}

}  // namespace platform
