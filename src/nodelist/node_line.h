#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/node_entry.h"

namespace nodelist {

// The rules by which the scan reads the lines of a nodelist. All of them are
// pure: they look at one line (or one field) and nothing else.

// True when the line ends the search for the operator's net: a Zone line of
// zone 1, or of any zone whose number begins with 1 ("Zone,10" too).
inline bool EndsSearch(std::string_view line) { return line.starts_with("Zone,1"); }

// True when the line is the Host line of `my_net`: its first eight characters
// equal "Host," followed by `my_net`. Exactly eight characters take part, so
// only a net number of three characters can ever match, and net 512 also
// matches the Host line of net 5120.
inline bool IsHostLineOf(std::string_view line, std::string_view my_net) {
  // Here, where the search through every line before the net inlines it.
  // The line's first eight characters against the whole of "Host," + my_net:
  // a net number of any other length than three makes the two differ in
  // length, so no line can match.
  constexpr std::string_view kHost = "Host,";
  return my_net.size() == 8 - kHost.size() && line.size() >= 8 && line.starts_with(kHost) &&
         line.substr(kHost.size(), my_net.size()) == my_net;
}

// True when the line ends the operator's section: a ";" alone.
bool EndsSection(std::string_view line);
// True when the section's line is passed over: a comment (";" followed by
// anything) or an empty line, which holds no node. Taken as node lines,
// they would be records without a system.
bool IsPassedOverInSection(std::string_view line);

// The node's kind, from the line's first four characters with the letter
// case as written ("hub," is an ordinary node).
shared::NodeKind KindOf(std::string_view line);

// Takes the comma-separated fields of a node line one after the other. The
// line's first character is dropped whatever it is (for an ordinary node
// line, the comma after the empty keyword), so on a line that begins with a
// keyword every field shifts by one place.
class FieldSplit {
 public:
  explicit FieldSplit(std::string_view line);

  // The text before the first comma of the rest, which then loses that text
  // and the comma. When no comma is left the field is empty and the rest
  // stays as it is, so the line's last field is never taken as a field.
  std::string_view Next();
  // What has not been taken yet.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// The baud field of a node line read as a number: blanks in front skipped, a
// sign, "$" for hexadecimal digits, else decimal. Anything else after the
// digits, no digits at all, or a decimal number above 2147483647 gives 0.
// The value is kept in 16 bits (its low 16 bits, so -1 gives 65535).
std::uint16_t ParseBaudRate(std::string_view field);

// The rules by which the scan finds every system of the net (WHOLENET), as
// the nodelist standard has its lines: the keyword is the whole first field,
// and zones, regions and nets are found by the number in the second field.

// What a line is to the scan for the whole net.
enum class LineRole {
  kZone,        // "Zone" in the first field
  kRegion,      // "Region"
  kHost,        // "Host"
  kPassedOver,  // a comment (";" first) or a blank line
  kNode,        // anything else: an ordinary, Hub, Pvt, Hold or Down line
};
LineRole RoleOf(std::string_view line);

// The line's second field, its number: the text between its first and its
// second comma (or its end); empty when the line holds no comma.
std::string_view NumberFieldOf(std::string_view line);

// True when `text` is a decimal number: one digit or more and nothing else.
bool IsDecimalNumber(std::string_view text);

// True when both are decimal numbers of the same value, of any length
// ("0512" is 512; 512 is not 5120).
bool SameNumber(std::string_view number, std::string_view other);

// Splits a node line into the fields of `node`; `my_zone` and `my_net` make
// up the node's address together with its number. Every field is set, so an
// entry reused from line to line keeps nothing of the line before, and its
// strings keep their room: a scan allocates no string per node.
void ParseNodeLine(std::string_view line, std::string_view my_zone, std::string_view my_net,
                   shared::NodeEntry& node);

}  // namespace nodelist
