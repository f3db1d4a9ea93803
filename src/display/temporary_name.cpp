#include "display/temporary_name.h"

namespace display {

std::string TemporaryNameOf(std::string_view list_name) {
  // Only the file's own name counts: a dot in a directory's name is no
  // extension of the list.
  std::size_t name_start = list_name.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::size_t dot = list_name.find('.', name_start);
  if (dot == std::string_view::npos) {
    return std::string(list_name) + ".$$$";
  }
  std::string_view extension = list_name.substr(dot + 1);
  return std::string(list_name.substr(0, dot + 1)) + "$" + std::string(extension.substr(0, 2));
}

}  // namespace display
