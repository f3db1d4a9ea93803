#pragma once

#include <cstdint>
#include <string>

namespace shared {

// What a node line's first four characters make of the node, with the
// letter case as written ("hub," is an ordinary node). Hubs, private, held
// and down nodes are never added to the list.
enum class NodeKind {
  kOrdinary,
  kHub,      // "Hub,"
  kPrivate,  // "Pvt,"
  kHold,     // "Hold"
  kDown,     // "Down"
};

// The fields of one node line of the operator's net, as the scan hands it
// to the list. Texts are exactly as the line has them, underscores included.
struct NodeEntry {
  std::string node_number;
  std::string node_address;  // zone:net/node
  std::string system_name;
  std::string sysop_name;
  std::string phone_number;
  std::string flags_text;  // the rest of the line after the baud field
  std::uint16_t baud_rate = 0;
  NodeKind kind = NodeKind::kOrdinary;
};

// What became of a node that the scan handed on.
enum class NodeOutcome {
  kAdded,          // a new record in the list
  kSkipped,        // not added, and the line that says why is shown
  kAlreadyListed,  // its phone number is in the list already
};

}  // namespace shared
