#include "bbslist/record_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bbslist {
namespace {

nodelist::NodeEntry Node(std::string name, std::string sysop, std::string flags) {
  nodelist::NodeEntry node;
  node.SystemName = std::move(name);
  node.SysopName = std::move(sysop);
  node.PhoneNumber = "49-89-123456";
  node.NodeAddress = "2:512/5";
  node.BaudRate = 9600;
  node.FlagsText = std::move(flags);
  return node;
}

TEST(FillRecord, FlagsGiveHoursCommentAndListing) {
  struct Case {
    std::string flags_text;
    std::string hours;
    std::string comment;
    bool is_non_cm;
    bool is_mail_only;
  };
  const std::vector<Case> cases = {
      {"CM,XA,V32B,V42B", "24 hrs.", "V32 V32B ", false, false},
      {"XX,HST,MO", "=NOT= 24h.", "HST =NO= BBSoffers Freq", true, true},
      {"", "=NOT= 24h.", "", true, false},
      {"MO,XR", "=NOT= 24h.", "=NO= BBSoffers Freq", true, true},
      {"CM,V32", "24 hrs.", "V32 ", false, false},
      {"CM,XX,XR", "24 hrs.", "offers Freq", false, false},
      {"CM,HST,V32B,XR", "24 hrs.", "V32 V32B HST offers Freq", false, false},
      // The tests look for the letters anywhere, with the case as written.
      {"cm,mo,v32b,hst,xx", "=NOT= 24h.", "", true, false},
      {"XCM,MOX", "24 hrs.", "=NO= BBS", false, true},
      {"V32b", "=NOT= 24h.", "V32 ", true, false},
      {"9600,CM", "24 hrs.", "", false, false},
  };
  config::Settings settings = config::DefaultSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags_text);
    BbsListRecord record{};
    FillRecord(Node("A", "B", c.flags_text), settings, record);
    EXPECT_EQ(GetField(record, kHours), c.hours);
    EXPECT_EQ(GetField(record, kComment), c.comment);
    ListingFlags flags = ListingFlagsOf(c.flags_text);
    EXPECT_EQ(flags.IsNonCm, c.is_non_cm);
    EXPECT_EQ(flags.IsMailOnly, c.is_mail_only);
  }
}

TEST(FillRecord, FieldsAtTheirPlaces) {
  BbsListRecord record{};
  FillRecord(Node("Alpha_Point_BBS", "John_Doe", "CM,XA,V32B"), config::DefaultSettings(),
             record);
  EXPECT_EQ(GetField(record, kName), "Alpha Point BBS");
  EXPECT_EQ(GetField(record, kSysop), "John Doe");
  EXPECT_EQ(GetField(record, kPhone), "49-89-123456");
  EXPECT_EQ(record[kBaudOffset], 0x80);
  EXPECT_EQ(record[kBaudOffset + 1], 0x25);
  EXPECT_EQ(GetField(record, kAddress), "2:512/5");
  EXPECT_EQ(GetField(record, kSoftware), "varnholt?");
}

TEST(FillRecord, LongTextsAreCutToTheirFields) {
  config::Settings settings = config::DefaultSettings();
  settings.CmText = "Always online";  // 13 characters
  settings.MailOnlyText = std::string(40, 'M');
  settings.FreqText = std::string(40, 'F');
  std::string name = std::string(41, 'N') + "_" + "NNN";  // 45, its "_" at position 42
  nodelist::NodeEntry node = Node(name, std::string(34, 'S') + "_x", "CM,V32B,HST,MO,XX");
  node.PhoneNumber = "49-6151-123456789";  // 17
  node.NodeAddress = "2:512/1234567890123";
  BbsListRecord record{};
  FillRecord(node, settings, record);
  EXPECT_EQ(GetField(record, kName), std::string(40, 'N'));
  EXPECT_EQ(GetField(record, kSysop), std::string(34, 'S') + " ");
  EXPECT_EQ(GetField(record, kPhone), "49-6151-1234567");
  EXPECT_EQ(GetField(record, kHours), "Always onli");
  EXPECT_EQ(GetField(record, kAddress), "2:512/123456789");
  EXPECT_EQ(GetField(record, kComment),
            ("V32 V32B HST " + std::string(40, 'M') + std::string(40, 'F')).substr(0, 60));
}

TEST(FillRecord, BytesTheFieldsDoNotSetKeepTheirContent) {
  // A record read before: every byte 0xA5. The new, shorter texts set only
  // their length bytes and characters.
  BbsListRecord record;
  record.fill(0xA5);
  FillRecord(Node("Ab", "Cd", "CM"), config::DefaultSettings(), record);
  BbsListRecord expected;
  expected.fill(0xA5);
  SetField(expected, kName, "Ab");
  SetField(expected, kSysop, "Cd");
  SetField(expected, kPhone, "49-89-123456");
  SetBaud(expected, 9600);
  SetField(expected, kHours, "24 hrs.");
  SetField(expected, kAddress, "2:512/5");
  SetField(expected, kSoftware, "varnholt?");
  SetField(expected, kComment, "");
  EXPECT_EQ(record, expected);
  EXPECT_EQ(record[kName.offset + 3], 0xA5);
  EXPECT_EQ(record[kRestOffset], 0xA5);
  EXPECT_EQ(record[kRecordSize - 1], 0xA5);
}

TEST(FillRecord, EmptyNodeStoresEmptyFields) {
  BbsListRecord record;
  record.fill(0x33);
  FillRecord(nodelist::NodeEntry{}, config::DefaultSettings(), record);
  for (StringField field : {kName, kSysop, kPhone, kAddress, kComment}) {
    EXPECT_EQ(record[field.offset], 0) << "field at " << field.offset;
  }
  EXPECT_EQ(GetBaud(record), 0);
  EXPECT_EQ(GetField(record, kHours), "=NOT= 24h.");
}

}  // namespace
}  // namespace bbslist
