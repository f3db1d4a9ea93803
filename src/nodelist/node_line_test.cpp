#include "nodelist/node_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodelist {
namespace {

// One line and the entry expected from it. The location has no member, because the entry does not
// keep it.
struct LineCase {
  std::string line;
  std::string node_number;
  std::string node_address;
  std::string system_name;
  std::string sysop_name;
  std::string phone_number;
  std::uint16_t baud_rate;
  std::string flags_text;
  shared::NodeKind kind;
};

shared::NodeEntry Parsed(std::string_view line, std::string_view zone, std::string_view net) {
  shared::NodeEntry node;
  ParseNodeLine(line, zone, net, node);
  return node;
}

// Lines of the section of net 512 in zone 2, as the scan reads them: each
// into an entry of its own, and all into one entry that the scan reuses from
// line to line, in their order and the other way round, so that a field a
// line leaves empty or short shows what a longer one before put there.
TEST(ParseNodeLine, FieldsAndFlagsOfEachKindOfLine) {
  const std::vector<LineCase> cases = {
      {",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B", "5", "2:512/5", "Alpha_Point_BBS",
       "John_Doe", "49-89-123456", 9600, "CM,XA,V32B", shared::NodeKind::kOrdinary},
      // A keyword line: the rest of the keyword becomes the node number and
      // every field moves one place on.
      {"Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM", "ub", "2:512/ub", "100", "Munich", "Jane_Roe",
       0, "9600,CM", shared::NodeKind::kHub},
      {"Pvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300", "vt", "2:512/vt", "7", "Bonn", "Max_Roe", 0, "300",
       shared::NodeKind::kPrivate},
      {"Hold,9,Delta_BBS,Bonn,Eva_Roe,49-228-777,2400,XA", "old", "2:512/old", "9", "Bonn", "Eva_Roe", 0,
       "2400,XA", shared::NodeKind::kHold},
      {"Down,11,Epsilon_BBS,Bonn,Tom_Roe,49-228-888,9600,CM", "own", "2:512/own", "11", "Bonn", "Tom_Roe", 0,
       "9600,CM", shared::NodeKind::kDown},
      // The last field is never taken: a node without flags keeps its baud
      // text where the flags would be.
      {",8,Gamma_BBS,Bonn,Ann_Doe,49-228-555,2400", "8", "2:512/8", "Gamma_BBS", "Ann_Doe", "49-228-555", 0,
       "2400", shared::NodeKind::kOrdinary},
      // A comment with text is a node line without a single comma.
      {";S Net 512 news", "", "2:512/", "", "", "", 0, "S Net 512 news", shared::NodeKind::kOrdinary},
      {"Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM", "ost", "2:512/ost", "513", "Bonn", "Max_Roe", 0,
       "9600,CM", shared::NodeKind::kOrdinary},
      {"hub,101,Hub_Beta,Bonn,Ann_Doe,49-228-2000,9600,CM", "ub", "2:512/ub", "101", "Bonn", "Ann_Doe", 0,
       "9600,CM", shared::NodeKind::kOrdinary},
      {"Zone,2,Europe,Brussels,Zone_Coordinator,32-2-123,9600,CM", "one", "2:512/one", "2", "Brussels",
       "Zone_Coordinator", 0, "9600,CM", shared::NodeKind::kOrdinary},
      {"", "", "2:512/", "", "", "", 0, "", shared::NodeKind::kOrdinary},
      {",", "", "2:512/", "", "", "", 0, "", shared::NodeKind::kOrdinary},
      // Too few commas: the fields that find no comma are empty and the rest
      // stays whole.
      {",3,Short_BBS", "3", "2:512/3", "", "", "", 0, "Short_BBS", shared::NodeKind::kOrdinary},
      {",4,,,,,,", "4", "2:512/4", "", "", "", 0, "", shared::NodeKind::kOrdinary},
      {",6,A,B,C,D, 9600,CM", "6", "2:512/6", "A", "C", "D", 9600, "CM", shared::NodeKind::kOrdinary},
  };
  auto expect_parsed = [](const shared::NodeEntry& parsed, const LineCase& c) {
    EXPECT_EQ(parsed.node_number, c.node_number);
    EXPECT_EQ(parsed.node_address, c.node_address);
    EXPECT_EQ(parsed.system_name, c.system_name);
    EXPECT_EQ(parsed.sysop_name, c.sysop_name);
    EXPECT_EQ(parsed.phone_number, c.phone_number);
    EXPECT_EQ(parsed.baud_rate, c.baud_rate);
    EXPECT_EQ(parsed.flags_text, c.flags_text);
    EXPECT_EQ(parsed.kind, c.kind);
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    expect_parsed(Parsed(c.line, "2", "512"), c);
  }
  shared::NodeEntry reused;
  for (const LineCase& c : cases) {
    SCOPED_TRACE("reused, in order: " + c.line);
    ParseNodeLine(c.line, "2", "512", reused);
    expect_parsed(reused, c);
  }
  for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
    SCOPED_TRACE("reused, the other way round: " + c->line);
    ParseNodeLine(c->line, "2", "512", reused);
    expect_parsed(reused, *c);
  }
}

TEST(ParseNodeLine, AddressIsZoneNetAndNumberAsConfigured) {
  EXPECT_EQ(Parsed(",17,X,Y,Z,1-2,300", " 2", "512 ").node_address, " 2:512 /17");
  EXPECT_EQ(Parsed(",17,X,Y,Z,1-2,300", "", "").node_address, ":/17");
  // The address is a counted string like the others: a long node number
  // cannot make it longer than 255 characters.
  std::string long_number(250, '9');
  EXPECT_EQ(Parsed("," + long_number + ",X", "2", "512").node_address,
            ("2:512/" + long_number).substr(0, 255));
}

TEST(KindOf, OnlyTheFirstFourCharactersAsWritten) {
  struct Case {
    std::string line;
    shared::NodeKind kind;
  };
  // "Hub" fails because it has only three characters and the test wants the comma as the fourth.
  // "Down" has its four characters without one and passes, as does "Holding". A blank in front
  // moves the word out of place, so " Hub,1" is ordinary.
  const std::vector<Case> cases = {
      {"Hub,1", shared::NodeKind::kHub},       {"Hub,", shared::NodeKind::kHub},
      {"Hub", shared::NodeKind::kOrdinary},    {"HUB,1", shared::NodeKind::kOrdinary},
      {"Pvt,1", shared::NodeKind::kPrivate},   {"pvt,1", shared::NodeKind::kOrdinary},
      {"Hold,1", shared::NodeKind::kHold},     {"Holding", shared::NodeKind::kHold},
      {"Down,1", shared::NodeKind::kDown},     {"Down", shared::NodeKind::kDown},
      {"Dow", shared::NodeKind::kOrdinary},    {",1,Hub,Pvt", shared::NodeKind::kOrdinary},
      {" Hub,1", shared::NodeKind::kOrdinary}, {"", shared::NodeKind::kOrdinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(KindOf(c.line), c.kind);
  }
}

TEST(FieldSplit, FirstCharacterDroppedWhateverItIs) {
  // The X is lost although it is no comma. Two commas are left, so two fields can be taken, and C
  // remains as the rest.
  FieldSplit split("XA,B,C");
  EXPECT_EQ(split.Next(), "A");
  EXPECT_EQ(split.Next(), "B");
  EXPECT_EQ(split.Rest(), "C");
  // Without a comma, every further field is empty and the rest never shrinks.
  EXPECT_EQ(split.Next(), "");
  EXPECT_EQ(split.Next(), "");
  EXPECT_EQ(split.Rest(), "C");
}

TEST(ParseBaudRate, TheWaysAFieldReadsAsANumber) {
  struct Case {
    std::string field;
    std::uint16_t baud;
  };
  // Values that do not fit in 16 bits lose their upper part: 70000 - 65536 = 4464, and "$10000"
  // and 65536 both become 0. "$123456789" has nine digits, so its first falls out of the 32 bits,
  // and 0x6789 is left. 2147483647 is the largest decimal number accepted; its low 16 bits are all
  // set, which gives 65535. "-2147483648" gives 0 because the limit is applied to the digits
  // before the sign.
  const std::vector<Case> cases = {
      {"9600", 9600},
      {"38400", 38400},
      {"300", 300},
      {" 9600", 9600},
      {"   2400", 2400},
      {"9600 ", 0},
      {"1200/9600", 0},
      {"96OO", 0},
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"+9600", 9600},
      {"-1", 65535},
      {"-9600", 55936},
      {"- 1", 0},
      {"$2580", 9600},
      {"$ff", 255},
      {"$FFFF", 65535},
      {"$10000", 0},
      {"$12345678", 0x5678},
      {"$123456789", 0x6789},
      {"-$10", 65520},
      {"$g", 0},
      {"ff", 0},
      {"65535", 65535},
      {"65536", 0},
      {"70000", 4464},
      {"2147483647", 65535},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"99999999999", 0},
      {"0000000000009600", 9600},
      {"\t9600", 0},
      {"9600,", 0},
  };
  for (const Case& c : cases) {
    // The quotes make blanks at either end of the field visible in a failure message.
    SCOPED_TRACE("field \"" + c.field + "\"");
    EXPECT_EQ(ParseBaudRate(c.field), c.baud);
  }
}

TEST(SearchPhase, WhichLinesEndTheSearchOrStartTheSection) {
  struct Case {
    std::string line;
    std::string my_net;
    bool ends_search;
    bool starts_section;
  };
  // "Host,512" is exactly the eight characters that are compared, so it matches without anything
  // after it. Nets 51, 24 and 2410 fail even on their own Host lines, since their length is not
  // three, and an empty net matches nothing. No row sets both results: a line cannot begin with
  // "Zone,1" and "Host," at once.
  const std::vector<Case> cases = {
      {"Zone,1,North_America,Somewhere,Coordinator,1-555-0100,9600,CM", "512", true, false},
      {"Zone,10,Elsewhere,Somewhere,Coordinator,1-555-0100,9600,CM", "512", true, false},
      {"Zone,1", "512", true, false},
      {"Zone,2,Europe,Brussels,Coordinator,32-2-123,9600,CM", "512", false, false},
      {"Zone,", "512", false, false},
      {"zone,1,lower_case", "512", false, false},
      {"Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM", "512", false, true},
      {"Host,5120,Net_5120,Munich,Jane_Roe,49-89-1000,9600,CM", "512", false, true},
      {"Host,512", "512", false, true},
      {"Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM", "512", false, false},
      {"host,512,Net_512", "512", false, false},
      {"Host,51", "51", false, false},
      {"Host,2410,Net_2410,Berlin,Sam_Roe,49-30-1000,9600,CM", "2410", false, false},
      {"Host,24,Net_24,Berlin,Sam_Roe,49-30-1000,9600,CM", "24", false, false},
      {"Host,,Net,Berlin", "", false, false},
      {"Host,512", "", false, false},
      {",512,Host_512,Munich", "512", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / my_net \"" + c.my_net + "\"");
    EXPECT_EQ(EndsSearch(c.line), c.ends_search);
    EXPECT_EQ(IsHostLineOf(c.line, c.my_net), c.starts_section);
  }
}

TEST(EndsSection, OnlyASemicolonAlone) {
  EXPECT_TRUE(EndsSection(";"));
  // A blank or a second semicolon after the first is enough to make the line a comment that leaves
  // the section open. An empty line does not end it either.
  for (std::string line : {";S Net news", "; ", ";;", "", ",;", " ;"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(EndsSection(line));
  }
}

// Inside the section a comment or an empty line holds no node; a ";" alone
// ends the section before this rule is asked.
TEST(IsPassedOverInSection, CommentsAndEmptyLines) {
  // The ";" alone is true here as well, so this rule cannot tell the section's end from a comment;
  // a scan has to ask EndsSection first.
  for (std::string line : {";S Net news", "; ", ";;", ";", ""}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(IsPassedOverInSection(line));
  }
  // A line of blanks or a tab is not passed over by this rule, unlike in RoleOf, which takes blank
  // lines as kPassedOver. Only the first character counts, so " ;" is no comment.
  for (std::string line : {",1,A,B,C,1-2,300", " ", " ;", "\t", ",;", "Hub,1"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(IsPassedOverInSection(line));
  }
}

// The scan for the whole net reads a line's keyword as its whole first
// field, in its letter case, and passes comments and blank lines over.
TEST(RoleOf, KeywordIsTheWholeFirstField) {
  struct Case {
    std::string line;
    LineRole role;
  };
  // "Zone,1" and "Zone" have the same role: the number plays no part in it, and neither does a
  // missing comma. "Hosts" and "Zone2" show that a keyword is compared whole and not as a prefix,
  // which sets this rule apart from EndsSearch.
  const std::vector<Case> cases = {
      {"Zone,2,Europe,Brussels,Coordinator,32-2-1000,9600,CM", LineRole::kZone},
      {"Zone,1", LineRole::kZone},
      {"Zone", LineRole::kZone},
      {"Region,24,Germany,Berlin,Coordinator,49-30-1000,9600,CM", LineRole::kRegion},
      {"Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM", LineRole::kHost},
      {";S Net 512 news", LineRole::kPassedOver},
      {";", LineRole::kPassedOver},
      {";A FidoNet Nodelist for Friday", LineRole::kPassedOver},
      {"", LineRole::kPassedOver},
      {"   ", LineRole::kPassedOver},
      {" \t", LineRole::kPassedOver},
      {",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM", LineRole::kNode},
      {"Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM", LineRole::kNode},
      {"Pvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300", LineRole::kNode},
      // Other letter cases, longer words and a blank in front are no
      // keywords: such a line is a node line.
      {"host,512,Net_512", LineRole::kNode},
      {"HOST,512,Net_512", LineRole::kNode},
      {"Hosts,512,Net_512", LineRole::kNode},
      {"Zone2,Europe", LineRole::kNode},
      {" Host,512,Net_512", LineRole::kNode},
      {" ;comment", LineRole::kNode},
  };
  for (const Case& c : cases) {
    // The brackets show where blank lines begin and end in a failure message.
    SCOPED_TRACE("[" + c.line + "]");
    EXPECT_EQ(RoleOf(c.line), c.role);
  }
}

TEST(NumberFieldOf, TheSecondFieldWhole) {
  struct Case {
    std::string line;
    std::string number;
  };
  // The field ends at the second comma or at the end of the line, so "Zone,1" still has its
  // number. Blanks are kept: "24 " is handed on as it stands, and SameNumber then refuses it as no
  // number.
  const std::vector<Case> cases = {
      {"Host,512,Net_512,Munich", "512"},
      {"Host,5120,Net_5120", "5120"},
      {"Zone,1", "1"},
      {"Zone,", ""},
      {"Zone", ""},
      {"Host,,Net", ""},
      {"Region,24 ,Germany", "24 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NumberFieldOf(c.line), c.number);
  }
}

TEST(SameNumber, WholeDecimalNumbersOfAnyLength) {
  struct Case {
    std::string number;
    std::string other;
    bool same;
  };
  // The thirty-digit numbers are beyond a 64-bit integer and differ only in their last digit,
  // which a conversion to a number type could lose. "512a" and "-1" are not even equal to
  // themselves, because both sides must be decimal numbers first.
  const std::vector<Case> cases = {
      {"512", "512", true},
      {"512", "5120", false},
      {"5120", "512", false},
      {"2448", "2448", true},
      {"24", "24", true},
      {"1", "10", false},
      {"0512", "512", true},
      {"0", "000", true},
      {"123456789012345678901234567890", "123456789012345678901234567890", true},
      {"123456789012345678901234567890", "123456789012345678901234567891", false},
      // Anything but digits is no number, and equals nothing.
      {"", "", false},
      {"512 ", "512", false},
      {" 512", "512", false},
      {"+512", "512", false},
      {"512a", "512a", false},
      {"-1", "-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.number + "] [" + c.other + "]");
    EXPECT_EQ(SameNumber(c.number, c.other), c.same);
    // Asked both ways round, since the order of the two numbers must not matter.
    EXPECT_EQ(SameNumber(c.other, c.number), c.same);
  }
}

}  // namespace
}  // namespace nodelist
