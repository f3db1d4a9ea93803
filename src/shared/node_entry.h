#pragma once

#include <cstdint>
#include <string>

namespace shared {

// The fields of the current node line of the operator's net, overwritten
// line by line. Texts are exactly as the line has them, underscores included.
struct NodeEntry {
  std::string NodeNumber;
  std::string NodeAddress;  // zone:net/node
  std::string SystemName;
  std::string SysopName;
  std::string PhoneNumber;
  std::string FlagsText;  // the rest of the line after the baud field
  std::uint16_t BaudRate = 0;
  bool IsHub = false;
  bool IsPrivate = false;
  bool IsHold = false;
  bool IsDown = false;
};

}  // namespace shared
