#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shared {

// The capacity of the program's text settings, record fields of the node and
// messages: a counted string holds at most this many characters.
inline constexpr std::size_t kStringCapacity = 255;

// `text` as a counted string of `capacity` stores it: its first `capacity`
// characters.
inline std::string Counted(std::string_view text, std::size_t capacity = kStringCapacity) {
  return std::string(text.substr(0, capacity));
}

}  // namespace shared
