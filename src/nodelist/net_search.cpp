#include "nodelist/net_search.h"

#include <optional>
#include <string_view>

#include "nodelist/node_line.h"

namespace nodelist {
namespace {

// Where the search stands among the zones of the list: the lines before the
// first Zone line count as the own zone, so that a list without Zone lines
// is all one zone.
enum class Zone { kNoneYet, kOther, kOwn };

// The next line that begins with one of `firsts`, the others passed over in
// one stretch; `line_number` counts every line, read or passed over. Nothing
// at the end of the nodelist. The line is a view into the reader's buffer,
// never a copy, and holds until the next read. A failed read is reported at
// the caller's place.
std::optional<std::string_view> NextLineBeginningWith(platform::TextReader& reader,
                                                      const NodelistReading& reading,
                                                      const platform::LineFirstBytes& firsts,
                                                      int& line_number,
                                                      run::SourcePlace where = run::SourcePlace::current()) {
  line_number += static_cast<int>(reading.ValueOrStop(reader.SkipLinesNotBeginningWith(firsts), where));
  if (reading.ValueOrStop(reader.AtEnd(), where)) {
    return std::nullopt;
  }
  std::string_view line = reading.ValueOrStop(reader.ReadLineView(), where);
  ++line_number;
  return line;
}

}  // namespace

SearchEnd FindHostLine(platform::TextReader& reader, const NodelistReading& reading, std::string_view my_zone,
                       std::string_view my_net) {
  SearchEnd end(my_net);
  Zone zone = Zone::kNoneYet;
  int line_number = 0;
  // Only a line that begins with "H" or "Z" can be either.
  constexpr platform::LineFirstBytes kFirsts = {'H', 'Z', 'Z'};
  while (const std::optional<std::string_view> next =
             NextLineBeginningWith(reader, reading, kFirsts, line_number)) {
    const std::string_view line = *next;
    if (EndsSearch(line)) {
      end.line_number = line_number;
      end.line = std::string(line);
      return end;
    }
    if (IsHostLineOf(line, my_net)) {
      end.found = true;
      end.line_number = line_number;
      return end;
    }
    const LineRole role = RoleOf(line);
    if (role == LineRole::kZone) {
      zone = SameNumber(NumberFieldOf(line), my_zone) ? Zone::kOwn : Zone::kOther;
    } else if (role == LineRole::kHost && zone != Zone::kOther) {
      end.nearest.Saw(NumberFieldOf(line));
    }
  }
  return end;
}

SearchEnd FindNetOfZone(platform::TextReader& reader, const NodelistReading& reading,
                        std::string_view my_zone, std::string_view my_net) {
  Zone zone = Zone::kNoneYet;
  SearchEnd end(my_net);
  int line_number = 0;
  // Only a Zone, Region or Host line changes the search.
  constexpr platform::LineFirstBytes kFirsts = {'Z', 'R', 'H'};
  while (const std::optional<std::string_view> next =
             NextLineBeginningWith(reader, reading, kFirsts, line_number)) {
    const std::string_view line = *next;
    switch (RoleOf(line)) {
      case LineRole::kZone:
        end.saw_zone = true;
        if (zone == Zone::kOwn) {
          end.line_number = line_number;
          end.line = std::string(line);
          return end;
        }
        zone = SameNumber(NumberFieldOf(line), my_zone) ? Zone::kOwn : Zone::kOther;
        if (zone == Zone::kOwn) {
          end.own_zone_line = line_number;
        }
        break;
      case LineRole::kRegion:
      case LineRole::kHost:
        if (zone != Zone::kOther && SameNumber(NumberFieldOf(line), my_net)) {
          end.found = true;
          end.line_number = line_number;
          return end;
        }
        if (zone != Zone::kOther && RoleOf(line) == LineRole::kHost) {
          end.nearest.Saw(NumberFieldOf(line));
        }
        break;
      case LineRole::kPassedOver:
      case LineRole::kNode:
        break;
    }
  }
  return end;
}

}  // namespace nodelist
