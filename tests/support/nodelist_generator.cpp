/*
 * Builds made-up FidoNet nodelists line by line and works out which systems a reader should find
 * in them. Chained calls append lines, and the current zone and section carry over from one call
 * to the next, so a Zone, Region or Host call decides where the lines after it belong. Names,
 * places, phones, speeds and flags are computed from the zone, section and node number, without
 * randomness, so the same calls give the same text. The stored lines are then rendered as a file
 * or searched for the systems of one section, and a ready-made list of three zones is put together
 * at the end.
 */
#include "nodelist_generator.h"

#include <algorithm>
#include <array>

namespace testing_support {

namespace {

constexpr std::array<std::string_view, 16> kFirstWords = {
    "Harbour", "Night", "Blue",  "Silver", "Old",   "Lake",  "Northern", "Quiet",
    "Iron",    "Amber", "Green", "Red",    "Stone", "Sunny", "Windy",    "Crystal"};
constexpr std::array<std::string_view, 16> kSecondWords = {
    "Light", "Owl",    "Mill",   "Point", "Bay",    "Tower", "Garden",  "Bridge",
    "Forge", "Valley", "Castle", "Gate",  "Island", "Hill",  "Station", "Cellar"};
constexpr std::array<std::string_view, 12> kFirstNames = {"Anna", "Jan", "Lena", "Otto", "Mia", "Paul",
                                                          "Eva",  "Tom", "Ute",  "Max",  "Sam", "Ida"};
constexpr std::array<std::string_view, 12> kLastNames = {"Example", "Miller", "Berg",    "Roe",
                                                         "Doe",     "Stone",  "Fischer", "Lund",
                                                         "Kraus",   "Brandt", "Vogel",   "Hart"};
constexpr std::array<std::string_view, 8> kPlaces = {"Springfield", "Lakeside", "Rivertown",  "Hillcrest",
                                                     "Oakdale",     "Fairview", "Brookfield", "Milltown"};
// Flags as real lists mix them, V32b beside V32B included.
constexpr std::array<std::string_view, 6> kDialUpFlags = {"CM,XA,V32B,V42B", "XX,HST,MO",     "CM,V34,V42B",
                                                          "XA,V32b",         "CM,XR,V32,V42", "MO,XW"};

// The calling code of a zone's phone numbers.
std::string_view CountryOf(int zone) {
  // Zones other than 1 and 3 share one code, so the code alone does not tell zone 2 from zone 4.
  switch (zone) {
    case 1:
      return "1";
    case 3:
      return "61";
    default:
      return "49";
  }
}

// The first word changes with each number and the second moves on every 16, so numbers 0 to 255 of
// a section get different pairs. The 16 in the division is the size of the first table and must
// follow it. Zone 2, section 512, number 1: first index 1, second (0 + 3584 + 51 + 2) % 16 = 5, so
// "Night_Tower".
std::string Word(int zone, int section, int number) {
  std::size_t first = static_cast<std::size_t>(number) % kFirstWords.size();
  std::size_t second =
      static_cast<std::size_t>(number / 16 + section * 7 + section / 10 + zone) % kSecondWords.size();
  return std::string(kFirstWords[first]) + "_" + std::string(kSecondWords[second]);
}

// Repeats every 12 numbers within a section, so several systems there can share a sysop. Zone 2,
// section 512, number 1 gives indexes 3 and 517 % 12 = 1, "Otto_Miller".
std::string Sysop(int zone, int section, int number) {
  std::size_t first = static_cast<std::size_t>(number + zone) % kFirstNames.size();
  std::size_t last = static_cast<std::size_t>(number * 5 + section) % kLastNames.size();
  return std::string(kFirstNames[first]) + "_" + std::string(kLastNames[last]);
}

std::string Place(int section) {
  return std::string(kPlaces[static_cast<std::size_t>(section) % kPlaces.size()]);
}

// A dial-up number of its own for every address: the section and the
// node's number are part of it.
std::string PhoneOf(int zone, int section, int number) {
  // Zone 2, section 512, number 1 gives "49-512-555001". ZoneTwo spells out that very number for
  // its node 11, so a change to this pattern must be made there too.
  return std::string(CountryOf(zone)) + "-" + std::to_string(section) + "-" + std::to_string(555000 + number);
}

// Hub, Pvt, Hold and Down are left out: such lines stay inside the section they appear in and do
// not open a new one.
bool IsCoordinatorKeyword(std::string_view keyword) {
  return keyword == "Zone" || keyword == "Region" || keyword == "Host";
}

}  // namespace

// A plain node has an empty keyword, so its line starts with the comma, as in
// ",1,Night_Tower_BBS,Springfield,Otto_Miller,49-512-555001,9600,XX,HST,MO". The flags bring their
// own commas, and without flags the line ends at the speed.
std::string GeneratedLine::Text() const {
  switch (kind) {
    case LineKind::kComment:
      return ";" + comment;
    case LineKind::kBlank:
      return "";
    case LineKind::kCoordinator:
    case LineKind::kNode:
      break;
  }
  std::string text = keyword + "," + std::to_string(number) + "," + name + "," + location + "," + sysop +
                     "," + phone + "," + std::to_string(baud);
  if (!flags.empty()) {
    text += "," + flags;
  }
  return text;
}

// One digit from 1 to 9 is enough, which rules out both "-Unpublished-" and "00-00-000000". Lines
// with a keyword do not count even when their phone looks dialable.
bool GeneratedLine::HasRealPhone() const {
  return kind == LineKind::kNode && keyword.empty() &&
         std::any_of(phone.begin(), phone.end(), [](char c) { return c >= '1' && c <= '9'; });
}

NodelistGenerator& NodelistGenerator::Heading(std::string_view friday, int day) {
  // The remainder has at most three digits for a day that is not negative, which keeps the
  // subtraction below from wrapping around. Day 7 becomes "007".
  std::string number = std::to_string(day % 1000);
  number.insert(0, 3 - number.size(), '0');
  // The last number stands for the list's CRC, which nothing checks.
  Comment("A FidoNet Nodelist for " + std::string(friday) + " -- Day number " + number + " : 04242");
  return Comment("");
}

NodelistGenerator& NodelistGenerator::Comment(std::string_view text) {
  GeneratedLine line;
  line.kind = LineKind::kComment;
  // Takes the current zone and section without changing them, so a comment in the middle of a net
  // does not cut it in two.
  line.zone = zone_;
  line.section = section_;
  line.comment = std::string(text);
  lines_.push_back(line);
  return *this;
}

NodelistGenerator& NodelistGenerator::Blank() {
  GeneratedLine line;
  line.kind = LineKind::kBlank;
  line.zone = zone_;
  line.section = section_;
  lines_.push_back(line);
  return *this;
}

// Returns the stored line so that callers can overwrite single fields; they do so at once, before
// another line is added.
GeneratedLine& NodelistGenerator::AddNode(std::string_view keyword, int number) {
  // Zone and section change before the line is filled in, so a coordinator's line belongs to the
  // section it opens. After Zone 2 both are 2, and nodes that follow directly fall into section 2
  // until a Region or Host replaces it.
  if (keyword == "Zone") {
    zone_ = number;
  }
  if (IsCoordinatorKeyword(keyword)) {
    section_ = number;
  }
  GeneratedLine line;
  line.kind = IsCoordinatorKeyword(keyword) ? LineKind::kCoordinator : LineKind::kNode;
  line.zone = zone_;
  line.section = section_;
  line.keyword = std::string(keyword);
  line.number = number;
  if (keyword == "Zone") {
    line.name = "Zone_" + std::to_string(number) + "_Coordination";
  } else if (keyword == "Region") {
    line.name = "Region_" + std::to_string(number);
  } else if (keyword == "Host") {
    line.name = "Net_" + std::to_string(number);
  } else {
    line.name = Word(zone_, section_, number) + (number % 3 == 0 ? "_Mailbox" : "_BBS");
  }
  line.location = Place(section_);
  line.sysop = Sysop(zone_, section_, number);
  // Coordinators end in 1000, outside the range from 555000 that nodes use, so the two do not
  // collide on a phone.
  line.phone = IsCoordinatorKeyword(keyword)
                   ? std::string(CountryOf(zone_)) + "-" + std::to_string(section_) + "-1000"
                   : PhoneOf(zone_, section_, number);
  line.baud = number % 2 == 0 ? 33600 : 9600;
  line.flags = std::string(kDialUpFlags[static_cast<std::size_t>(number) % kDialUpFlags.size()]);
  lines_.push_back(line);
  return lines_.back();
}

NodelistGenerator& NodelistGenerator::Zone(int zone) {
  AddNode("Zone", zone);
  return *this;
}

NodelistGenerator& NodelistGenerator::Region(int region) {
  AddNode("Region", region);
  return *this;
}

NodelistGenerator& NodelistGenerator::Host(int net) {
  AddNode("Host", net);
  return *this;
}

NodelistGenerator& NodelistGenerator::Node(int number) {
  AddNode("", number);
  return *this;
}

NodelistGenerator& NodelistGenerator::NodeWithPhone(int number, std::string_view phone) {
  // Only the phone is replaced; name, sysop, speed and flags still follow from the number.
  AddNode("", number).phone = std::string(phone);
  return *this;
}

NodelistGenerator& NodelistGenerator::IpNode(int number, std::string_view placeholder) {
  // The placeholder must hold no digit from 1 to 9, or HasRealPhone would count the node as one to
  // dial. The host name is built from the number alone, so node 3 of two nets gets the same one.
  GeneratedLine& line = AddNode("", number);
  line.phone = std::string(placeholder);
  line.baud = 300;
  line.flags = "CM,IBN,INA:node" + std::to_string(number) + ".example.net";
  return *this;
}

NodelistGenerator& NodelistGenerator::Hub(int number) {
  // Keeps a generated phone; the keyword alone keeps it out of SystemsOf, as with Hold and Down.
  AddNode("Hub", number);
  return *this;
}

NodelistGenerator& NodelistGenerator::Pvt(int number) {
  AddNode("Pvt", number).phone = "-Unpublished-";
  return *this;
}

NodelistGenerator& NodelistGenerator::Hold(int number) {
  AddNode("Hold", number);
  return *this;
}

NodelistGenerator& NodelistGenerator::Down(int number) {
  AddNode("Down", number);
  return *this;
}

std::string NodelistGenerator::Text(LineEnd end) const {
  std::string_view line_end = end == LineEnd::kCrLf ? "\r\n" : "\n";
  std::string text;
  for (const GeneratedLine& line : lines_) {
    text += line.Text();
    text += line_end;
  }
  // Only the CR LF form gets the closing Ctrl-Z, the end-of-text mark of DOS files.
  if (end == LineEnd::kCrLf) {
    text += '\x1A';
  }
  return text;
}

// The systems of one section in list order, one for each phone, leaving out phones already in
// `listed`. For zone 2, net 512 of WorldList and nothing listed these are nodes 1, 2, 6, 8, 12 and
// 14: node 11 repeats node 1's phone, and the others have a keyword or no real phone.
std::vector<GeneratedLine> NodelistGenerator::SystemsOf(int zone, int section,
                                                        const std::vector<std::string>& listed) const {
  std::vector<std::string> phones;
  for (const std::string& phone : listed) {
    // Both sides are cut to 15 characters before comparing, so numbers that differ only after that
    // count as the same.
    phones.push_back(phone.substr(0, 15));
  }
  std::vector<GeneratedLine> systems;
  for (const GeneratedLine& line : lines_) {
    if (line.zone != zone || line.section != section || !line.HasRealPhone()) {
      continue;
    }
    std::string phone = line.phone.substr(0, 15);
    if (std::find(phones.begin(), phones.end(), phone) != phones.end()) {
      continue;
    }
    // Remembering the phone here makes the first node on a shared line win.
    phones.push_back(phone);
    systems.push_back(line);
  }
  return systems;
}

// Counts from 1 and gives 0 when no line matches. The first match wins and `start` is a bare
// prefix: "Host,512" also fits net 5120, so a caller who means one net should include the comma
// after the number.
int NodelistGenerator::LineNumberOf(std::string_view start) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].Text().starts_with(start)) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

namespace {

// Opens with its Zone line, like the two helpers below, so nothing carries over from the zone
// before and the helpers can run in either order.
void ZoneOne(NodelistGenerator& list) {
  list.Zone(1).Node(1).Node(2);
  list.Region(10).Node(1).Node(2);
  list.Host(102).Hub(100).Node(1).Node(2).Node(3);
  // The same net number as the operator's, in another zone.
  list.Host(512).Node(1).Node(2).IpNode(3, "-Unpublished-");
  list.Host(1234).Node(1).Node(2);
  list.Comment("S Region 11 is new this week");
  list.Region(11).Node(1).IpNode(2, "-Unpublished-").Node(3);
}

void ZoneTwo(NodelistGenerator& list) {
  list.Zone(2).Node(1);
  // A region whose nodes belong to no net.
  list.Region(24).Node(1).IpNode(2, "-Unpublished-").Node(3).Node(4);
  // Mixes plain nodes with the cases that SystemsOf has to pass over, and puts comments and a
  // blank line between them so that the net is not one unbroken block.
  list.Host(512)
      .Hub(100)
      .Node(1)
      .Node(2)
      .Comment("S Net 512 meets on the first Friday")
      .IpNode(3, "-Unpublished-")
      .IpNode(4, "-Unpublished-")
      .IpNode(5, "00-00-000000")
      .Node(6)
      .Pvt(7)
      .Comment("")
      .Node(8)
      .Hold(9)
      .Down(10)
      .Blank()
      // A second node on the phone line of node 1.
      .NodeWithPhone(11, "49-512-555001")
      .Node(12)
      .IpNode(13, "00-00-000000")
      .Node(14);
  list.Host(2448).Node(1).IpNode(2, "-Unpublished-").Node(3);
  // Its Host line begins with the same eight characters as net 512's.
  list.Host(5120).Node(1).Node(2);
  list.Region(25).Node(1).Node(2);
}

void ZoneThree(NodelistGenerator& list) {
  list.Zone(3).Region(50).Node(1);
  list.Host(640).Node(1).Node(2);
}

}  // namespace

NodelistGenerator WorldList(ZoneOrder order) {
  NodelistGenerator list;
  list.Heading("Friday, December 18, 2026", 352);
  list.Comment("S A list made for tests: every system in it is made up");
  list.Comment("");
  // The order decides which of the two "Host,512," lines comes first, and so which one
  // LineNumberOf finds: zone 2's here, zone 1's in the other branch. SystemsOf gives the same
  // result either way, because it compares the zone as well.
  if (order == ZoneOrder::kOwnZoneFirst) {
    ZoneTwo(list);
    ZoneOne(list);
  } else {
    ZoneOne(list);
    ZoneTwo(list);
  }
  ZoneThree(list);
  list.Comment("E End of the list");
  return list;
}

}  // namespace testing_support
