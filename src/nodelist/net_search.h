#pragma once

#include <string>
#include <string_view>

#include "nodelist/nearest_nets.h"
#include "nodelist/nodelist_reading.h"
#include "platform/disk/text_reader.h"

namespace nodelist {

// How the search for the operator's net ended, and what it met on its way:
// what a hint needs when the net was not found.
struct SearchEnd {
  explicit SearchEnd(std::string_view my_net) : nearest(my_net) {}

  bool found = false;
  // The number (from 1) of the line that ended the search, and the line;
  // 0 when the list ended first. When the net was found, its Host line.
  int line_number = 0;
  std::string line;
  // The whole-net search: whether the list held a Zone line, and the number
  // of the own zone's Zone line (0 when there was none).
  bool saw_zone = false;
  int own_zone_line = 0;
  // The nets of the own zone met on the way that are nearest to my_net.
  NearestNets nearest;
};

// Reads up to the Host line of my_net. Ends without it at the end of the
// nodelist, or at a Zone line of zone 1 that comes before it. The Host lines
// of zone my_zone on the way are kept in mind for the hint.
SearchEnd FindHostLine(platform::TextReader& reader, const NodelistReading& reading, std::string_view my_zone,
                       std::string_view my_net);
// Reads up to the Host or Region line of net my_net in zone my_zone. The own
// zone begins at its Zone line; the lines before the first Zone line count
// as the own zone too, so that a list without Zone lines is all one zone.
// Ends without the net at the Zone line after the own zone, or at the end.
SearchEnd FindNetOfZone(platform::TextReader& reader, const NodelistReading& reading,
                        std::string_view my_zone, std::string_view my_net);

}  // namespace nodelist
