#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/disk.h"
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

// Walks the nodelist at `nodelist_path` (or, when `archive_member` is given,
// that member of the archive there, read straight from it) to the Host line
// of my_net and hands
// every following node line on, until a ";" alone, a node whose phone
// number is listed already, or the end; with whole_net, to the net's Host
// or Region line in zone my_zone and every node of its section. When the
// net is not found, or the list has Unix line ends that hide it, a hint on
// the standard error says why. May end the run.
void ScanNodelist(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
                  const std::string& nodelist_path, const std::optional<std::string>& archive_member,
                  const NodeHandler& hand_on);

}  // namespace nodelist
