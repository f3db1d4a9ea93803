#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// How a generated nodelist ends its lines.
enum class LineEnd {
  kCrLf,  // as published: CR LF, and a Ctrl-Z after the last line
  kLf,    // as after a conversion on Unix: LF alone, no Ctrl-Z
};

// What a line of a generated nodelist is.
enum class LineKind {
  kComment,      // ";" and its text
  kBlank,        // an empty line
  kCoordinator,  // a Zone, Region or Host line
  kNode,         // an ordinary, Hub, Pvt, Hold or Down line
};

// One line of a generated nodelist, with where it stands.
struct GeneratedLine {
  LineKind kind = LineKind::kComment;
  int zone = 0;         // the zone it stands in; 0 before the first Zone line
  int section = 0;      // the net or region it stands in (the zone's own number
                        // after a Zone line)
  std::string keyword;  // "", Zone, Region, Host, Hub, Pvt, Hold or Down
  int number = 0;
  std::string name;  // with "_" for blanks, as in the list
  std::string location;
  std::string sysop;
  std::string phone;
  int baud = 0;
  std::string flags;
  std::string comment;  // kComment: the text after the ";"

  // The line as the list holds it, without its line end.
  std::string Text() const;
  // True for an ordinary node whose phone holds a digit other than 0: a
  // system that can be called.
  bool HasRealPhone() const;
};

// Builds nodelists that look like the weekly lists of today: zones,
// regions with nodes of their own, nets of any number of digits, nodes
// reached only over the Internet that share a placeholder phone, comment
// lines inside a net. Every name, place and number is made up from the
// node's address, so the same calls always give the same bytes.
class NodelistGenerator {
 public:
  // The opening comment of a weekly list for the Friday with `day` of the
  // year, and a ";" line under it.
  NodelistGenerator& Heading(std::string_view friday, int day);
  // A line ";" followed by `text` (";" alone when it is empty).
  NodelistGenerator& Comment(std::string_view text);
  NodelistGenerator& Blank();

  NodelistGenerator& Zone(int zone);
  NodelistGenerator& Region(int region);
  NodelistGenerator& Host(int net);

  // An ordinary node with a dial-up number of its own.
  NodelistGenerator& Node(int number);
  // An ordinary node with the given phone (a line shared by two nodes, a
  // number already listed).
  NodelistGenerator& NodeWithPhone(int number, std::string_view phone);
  // An ordinary node reached only over the Internet: `placeholder` in its
  // phone field ("-Unpublished-", "00-00-000000").
  NodelistGenerator& IpNode(int number, std::string_view placeholder);
  NodelistGenerator& Hub(int number);
  NodelistGenerator& Pvt(int number);
  NodelistGenerator& Hold(int number);
  NodelistGenerator& Down(int number);

  // The whole list.
  std::string Text(LineEnd end = LineEnd::kCrLf) const;
  const std::vector<GeneratedLine>& lines() const { return lines_; }

  // The nodes that a run listing every system of net (or region) `section`
  // of `zone` adds, in their order: the ordinary nodes with a real phone,
  // each phone once, none whose phone (its first 15 characters) is in
  // `listed`.
  std::vector<GeneratedLine> SystemsOf(int zone, int section,
                                       const std::vector<std::string>& listed = {}) const;
  // The number (from 1) of the first line that begins with `start`; 0 when
  // none does.
  int LineNumberOf(std::string_view start) const;

 private:
  GeneratedLine& AddNode(std::string_view keyword, int number);

  std::vector<GeneratedLine> lines_;
  int zone_ = 0;
  int section_ = 0;
};

// Which zone a generated world list holds first.
enum class ZoneOrder {
  kZoneOneFirst,  // as every list of zone 1 and the daily lists of zone 2
  kOwnZoneFirst,  // zone 2 first, as the lists compiled for zone 2 were
};

// A world list of zones 1, 2 and 3. The operator's net is 512 of zone 2:
// a hub, dial-up nodes, nodes that share "-Unpublished-" and
// "00-00-000000", a comment line, a ";" line and a blank line among them, a
// private, a held and a down node, and two nodes on one phone line. Zone 1
// holds a net 512 too; zone 2 also holds region 24 with nodes of its own,
// net 2448 and net 5120.
NodelistGenerator WorldList(ZoneOrder order);

}  // namespace testing_support
