#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/disk.h"
#include "run/console.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace nodelist {

// The nodelist is read through a buffer of this size, and only as far as the
// scan needs it: a large nodelist costs few system calls, and its rest after
// the operator's net is never read.
inline constexpr std::size_t kNodelistBufferSize = 64 * 1024;

// What the scan hands each node line of the operator's net to, and what
// became of the node there.
using NodeHandler = std::function<shared::NodeOutcome(const shared::NodeEntry& node)>;

// The net's section is read ahead of its nodes, up to this many bytes of
// lines, so that the numbers its nodes will be asked about are known before
// the first: a larger section is handed on as it is read, without them.
inline constexpr std::size_t kSectionAheadBytes = 1024 * 1024;

// What the scan tells before it hands on the first node of the net, when it
// has read the whole section ahead (never the standard input, which may be
// fed a line at a time): the phone number of every node line in
// it, as the nodes will carry them. Views that hold only during the call.
using NumbersAhead = std::function<void(const std::vector<std::string_view>& phone_numbers)>;

// Whether the scan found the operator's net. A net that is there but brings
// nothing new was found all the same.
enum class NetSearch {
  kFound,
  kNotFound,
};

// Walks the nodelist at `nodelist_path` (or, when `archive_member` is given,
// that member of the archive there, read straight from it) to the Host line
// of my_net and hands
// every following node line on, until a ";" alone, a node whose phone
// number is listed already, or the end; with whole_net, to the net's Host
// or Region line in zone my_zone and every node of its section. When the
// net is not found, a hint on the standard error says why, and a second line
// names the nets of the zone next to it; the caller learns it from the
// result. A failure to read the section ends the run where the scan reaches
// it, after the nodes in front of it are handed on. May end the run.
NetSearch ScanNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                       const std::string& nodelist_path, const std::optional<std::string>& archive_member,
                       const NodeHandler& hand_on, const NumbersAhead& numbers_ahead = {});

}  // namespace nodelist
