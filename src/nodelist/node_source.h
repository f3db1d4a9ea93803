#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "nodelist/net_search.h"
#include "nodelist/nodelist_reading.h"
#include "nodelist/scan_hints.h"
#include "platform/archive/archive_reader.h"
#include "platform/disk/disk.h"
#include "platform/disk/text_reader.h"
#include "run/console.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace nodelist {

// The nodelist is read through a buffer of this size, and only as far as the
// scan needs it: a large nodelist costs few system calls, and its rest after
// the operator's net is never read (but for a member of an archive, whose
// check values come at its end).
inline constexpr std::size_t kNodelistBufferSize = 64 * 1024;

// Whether the scan found the operator's net. A net that is there but brings
// nothing new was found all the same.
enum class NetSearch {
  kFound,
  kNotFound,
};

// The nodes of the operator's net, one at a time, as the run asks for them.
// It reads the nodelist at the path the location found (or, when a member
// is given, that member of the archive there, read straight from it) to the
// Host line of my_net, and then gives each node line that follows, up to a
// ";" alone or the end; in the whole-net scan, to the net's Host or Region
// line in zone my_zone and every node of its section. Comments and empty
// lines inside the net are passed over. Every failure to read ends the run.
class NodeSource {
 public:
  NodeSource(platform::Disk& disk, run::Console& console, const shared::Settings& settings,
             std::string nodelist_path, std::optional<std::string> archive_member);
  NodeSource(const NodeSource&) = delete;
  NodeSource& operator=(const NodeSource&) = delete;

  // Opens the nodelist, says on the console that systems are being added,
  // and reads on to the net.
  void Open();
  // The next node of the net, or nothing once the net has ended or when it
  // was not found. The entry holds until the next call.
  const shared::NodeEntry* Next();
  // Ends the net at the node given last, whose phone number is listed
  // already: the weekly scan goes no further.
  void EndAtListedNumber();
  // After the last node: a member of an archive is read to its end, so that
  // its check values are proved; the hints go to the standard error when the
  // net was not found or ended at a number that is no number; the nodelist
  // is closed. Whether the net was found.
  NetSearch Finish();

 private:
  // The nodelist as the lines on the standard error name it.
  std::string NamedInHints() const;

  platform::Disk& disk_;
  run::Console& console_;
  const shared::Settings& settings_;
  const std::string nodelist_path_;
  const std::optional<std::string> archive_member_;
  std::optional<platform::ArchiveReader> archive_;
  platform::TextReader reader_;
  std::optional<NodelistReading> reading_;
  SearchEnd search_;
  // The number of the line read last (from 1).
  int line_number_ = 0;
  // True while there are nodes of the net to give.
  bool in_net_ = false;
  shared::NodeEntry node_;
  std::optional<ListedEnd> listed_end_;
};

}  // namespace nodelist
