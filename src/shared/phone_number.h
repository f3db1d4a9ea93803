#pragma once

#include <string_view>

namespace shared {

// True when `phone` holds a digit other than 0: a number that can be
// called. "-Unpublished-", "00-00-000000" and an empty field hold none.
inline bool HasPhoneNumber(std::string_view phone) {
  return phone.find_first_of("123456789") != std::string_view::npos;
}

}  // namespace shared
